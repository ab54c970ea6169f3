#!/usr/bin/env bash
# Builds the whole tree with a sanitizer into a folder of its own and runs
# every test there.
#   bash scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer,
#                                   leak checking on: the test command itself
#                                   (scripts/test.sh, build-asan/; CI runs it)
#   bash scripts/sanitize.sh tsan   ThreadSanitizer (build-tsan/, optimised as
#                                   build/ is; run it for any change that touches
#                                   threads, locks or callbacks)
# Extra arguments go to ctest (for example -R NodeData).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
shift || true
root=$(pwd)
supp="$root/scripts/sanitizers"
case "$kind" in
  asan)
    exec bash scripts/test.sh "$@"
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
if [ "$kind" = tsan ]; then
  # The forms page's tests (label webengine) stay out: Chromium runs its own
  # threads and allocator inside the test process, uninstrumented, so the
  # thread sanitizer cannot see their synchronisation. Its protocol, bus,
  # script calls and log manager run here in pontrel_tests.
  exec bash scripts/ctest-in.sh "$build" -LE webengine "$@"
fi
exec bash scripts/ctest-in.sh "$build" "$@"
