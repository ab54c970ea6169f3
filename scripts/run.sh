#!/usr/bin/env bash
# Installs, builds and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/OSX/VelmorDocsOSX/VelmorDocsOSX/velmordocs "$@"
