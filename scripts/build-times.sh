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
PY
