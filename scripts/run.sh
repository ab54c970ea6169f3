#!/usr/bin/env bash
# Installs the dependencies, builds the program (optimised, in build/) and
# runs it from the build tree, where it finds the resources beside it: with
# a display it opens the window, without one it runs headless.
#   bash scripts/run.sh [--demo] [program arguments...]
# --demo also builds the demonstration server and runs the program against
# it in a scratch folder (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --demo ]]; then
  shift
  bash scripts/build.sh velmordocs velmor_demo_server
  exec bash scripts/demo.sh build "$@"
fi
bash scripts/build.sh velmordocs
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  data=${XDG_DATA_HOME:-}
  [[ $data == /* ]] || data="$HOME/.local/share"
  echo "No display: running headless (sign-in and sync only); logs in $data/VelmorDocs/Documents/logs;" \
       "stop it with Ctrl+C." >&2
fi
exec ./build/OSX/VelmorDocsOSX/VelmorDocsOSX/velmordocs "$@"
