#!/usr/bin/env bash
# Installs the dependencies, builds the whole tree with AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checking on) into build-asan/ and runs
# every test there; exits non-zero when any test fails. This is CI's one
# build. Extra arguments go to ctest (for example -R NodeData).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
supp="$root/scripts/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
# UBSan aborts: its runtime is a library apart from ASan's, so the fuzz
# runner's death callback never hears of its reports, but its SIGABRT
# handler does and saves the input.
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"

bash scripts/install-deps.sh
build=build-asan
# The code under test at -O1, as the sanitizers' own guidance has it (reports
# and line tables stay exact), the test code at -O0: the instrumented
# optimiser costs most of a compile, and the tests hardly need it.
# Of the undefined-behaviour checks, null, alignment and pointer-overflow are
# left out. They sit on every member access and pointer step, so they cost
# about half of a core unit's compile and nine tenths of the check data that
# every test process relocates, registers and scans for leaks as it starts
# and ends. A null dereference is still reported, by the address
# sanitizer (and a null shared pointer by the assertion hook), as is a pointer
# stepped out of its object once it is used; x86-64 does misaligned loads and
# stores in hardware.
# A compiler warning in the project's own code fails the build here.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=address,undefined \
  -DVELMOR_SANITIZE_OMIT=alignment,null,pointer-overflow \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" -DVELMOR_TEST_OPTIMIZE=-O0 \
  -DVELMOR_WERROR=ON >/dev/null
cmake --build "$build"
exec bash scripts/ctest-in.sh "$build" "$@"
