#!/usr/bin/env bash
# Installs the dependencies, builds the program (optimised, in build/) and
# runs it from the build tree, where it finds the resources beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh velmordocs
data=${XDG_DATA_HOME:-}
[[ $data == /* ]] || data="$HOME/.local/share"
echo "velmordocs runs headless (no window): it signs in to its configured server with the stored" \
     "credentials and syncs it; its logs are in $data/VelmorDocs/Documents/logs; stop it with Ctrl+C."
exec ./build/OSX/VelmorDocsOSX/VelmorDocsOSX/velmordocs "$@"
