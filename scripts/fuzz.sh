#!/usr/bin/env bash
# Runs the fuzz entry points (the programs fuzz_<name> made from the files in
# the tree's "fuzz" folders).
#   bash scripts/fuzz.sh [target] [seconds]
#     target   a name such as URI or LegacyConfig (default: every target)
#     seconds  per target (default 600)
# With clang-14 present (and libfuzzer-14-dev, installed here if missing)
# it builds the tree with libFuzzer, ASan and UBSan into build-fuzz/ and runs
# libFuzzer, coverage-guided, on a corpus in build-fuzz/corpus/<target>
# seeded from the project's own writers; crashing inputs land in
# build-fuzz/crashes/<target>/. Without clang (or with FUZZ_ENGINE=runner)
# it runs the project's own runner from build/ for the same time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
only=${1:-}
seconds=${2:-600}
engine=${FUZZ_ENGINE:-}
if [ -z "$engine" ]; then
  if command -v clang++-14 >/dev/null; then engine=libfuzzer; else engine=runner; fi
fi
jobs=${FUZZ_BUILD_JOBS:-2}

if [ "$engine" = libfuzzer ]; then
  if ! dpkg-query -W -f='${Status}' libfuzzer-14-dev 2>/dev/null | grep -q 'install ok installed'; then
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends libfuzzer-14-dev >/dev/null
  fi
  build=build-fuzz
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELMOR_BUILD_TESTS=OFF -DVELMOR_FUZZ_ENGINE=libfuzzer \
    -DVELMOR_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
else
  build=build
  [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
programs=()
while read -r name; do
  if [ -z "$only" ] || [ "$name" = "fuzz_$only" ]; then programs+=("$name"); fi
done < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9]*\): .*/\1/p' | sort -u)
if ((${#programs[@]} == 0)); then
  echo "no fuzz target ${only:+named $only }in $build" >&2
  exit 2
fi
cmake --build "$build" -j "$jobs" --target "${programs[@]}"

supp="$root/scripts/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi

status=0
for program in "${programs[@]}"; do
  name=${program#fuzz_}
  exe=$(find "$build" -type f -name "$program" -perm -u+x | head -1)
  echo "== $name: $seconds s ($engine)"
  if [ "$engine" = libfuzzer ]; then
    corpus="$build/corpus/$name"
    crashes="$build/crashes/$name"
    mkdir -p "$corpus" "$crashes"
    VELMOR_FUZZ_WRITE_SEEDS="$corpus" "${run[@]}" "$exe"
    "${run[@]}" "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" || status=1
  else
    mkdir -p "$build/fuzz-crashes"
    "${run[@]}" "$exe" --seconds "$seconds" --crash-dir "$build/fuzz-crashes" || status=1
  fi
done
exit $status
