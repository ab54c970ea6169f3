#!/usr/bin/env bash
# Prints the slowest translation units and links of the last build of a
# build folder (default: build), from Ninja's own log. Times are wall
# seconds of each step, so a loaded machine inflates them alike.
#   bash scripts/build-times.sh [build folder] [how many, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
count=${2:-20}
log="$dir/.ninja_log"
[ -f "$log" ] || { echo "no $log: build first" >&2; exit 1; }
python3 - "$log" "$count" <<'PY'
import sys
log, count = sys.argv[1], int(sys.argv[2])
latest = {}
with open(log) as f:
    for line in f:
        if line.startswith("#"):
            continue
        start, end, _mtime, output, _hash = line.rstrip("\n").split("\t")
        latest[output] = (int(end) - int(start)) / 1000.0
compiles = {o: t for o, t in latest.items() if o.endswith((".o", ".gch"))}
def is_link(output):
    name = output.rsplit("/", 1)[-1]
    return output.endswith((".a", ".so")) or ("." not in name and "/generated/" not in output)
links = {o: t for o, t in latest.items() if is_link(o)}
for title, steps in (("translation units", compiles), ("links", links)):
    print(f"slowest {title} (seconds):")
    for output, seconds in sorted(steps.items(), key=lambda kv: -kv[1])[:count]:
        print(f"  {seconds:8.1f}  {output}")
print(f"{len(compiles)} translation units, {sum(compiles.values()):.0f} s in all")
# Per target ("<target>.dir" in the object's path), and the share of the
# code that only the tests, benchmarks and fuzz entry points build.
import re
per_target = {}
for output, seconds in compiles.items():
    found = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    target = found.group(1) if found else "?"
    per_target[target] = per_target.get(target, 0.0) + seconds
def is_test(target):
    return bool(re.search(r"(_tests?|_benchmark|_crash_child|_helper|_reader|testdoubles|storagetestenv)$"
                          r"|^fuzz_|^velmor_(testsupport|core_testsupport|loopback|crashhook|fuzz)", target))
print(f"compile seconds by target (top {count}):")
for target, seconds in sorted(per_target.items(), key=lambda kv: -kv[1])[:count]:
    print(f"  {seconds:8.1f}  {target}{'  (test)' if is_test(target) else ''}")
total = sum(per_target.values()) or 1.0
test = sum(v for k, v in per_target.items() if is_test(k))
print(f"test code: {test:.0f} s of {total:.0f} s ({100.0 * test / total:.0f}%)")
PY
