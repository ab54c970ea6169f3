#!/usr/bin/env bash
# Installs, builds and runs every test; exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
exec ctest --output-on-failure --timeout 300 -j "$(nproc)"
