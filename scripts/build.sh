#!/usr/bin/env bash
# Installs the dependencies and builds the optimised tree into ./build: the
# program, and the benchmarks and tests when named or when no target is.
#   bash scripts/build.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if (($#)); then
  cmake --build build --target "$@"
else
  cmake --build build
fi
