#!/usr/bin/env bash
# Builds the whole tree with a sanitizer into a folder of its own and runs
# every test there.
#   bash scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer,
#                                   leak checking on (build-asan/; CI runs it)
#   bash scripts/sanitize.sh tsan   ThreadSanitizer (build-tsan/; run it for any
#                                   change that touches threads, locks or callbacks)
# Extra arguments go to ctest (for example -R NodeData).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
shift || true
root=$(pwd)
supp="$root/scripts/sanitizers"
case "$kind" in
  asan)
    flags="address,undefined"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    # UBSan aborts: its runtime is a library apart from ASan's, so the fuzz
    # runner's death callback never hears of its reports, but its SIGABRT
    # handler does and saves the input.
    export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
    ;;
  tsan)
    flags="thread"
    export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    ;;
  *)
    echo "usage: bash scripts/sanitize.sh asan|tsan [ctest arguments]" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh
build="build-$kind"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE="$flags" >/dev/null
cmake --build "$build"
cd "$build"
# The sanitizers' shadow memory needs the fixed layout that address-space
# randomisation of newer kernels can break; run without it where allowed.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
exec "${run[@]}" ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
