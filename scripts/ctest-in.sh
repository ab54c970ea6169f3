#!/usr/bin/env bash
# Runs every test of a sanitizer build folder, extra arguments to ctest.
#   bash scripts/ctest-in.sh <build folder> [ctest arguments]
set -euo pipefail
cd "$1"
shift
# The sanitizers' shadow memory needs the fixed layout that address-space
# randomisation of newer kernels can break; run without it where allowed.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
exec "${run[@]}" ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
