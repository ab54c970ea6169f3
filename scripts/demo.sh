#!/usr/bin/env bash
# Runs the program against the demonstration server of a build tree (built
# already: this script builds nothing), in a scratch folder of its own.
#   bash scripts/demo.sh <build folder> [program arguments...]
# The program's data, configuration and cache stay in the scratch folder, and
# without a session bus its credentials stay in memory, so nothing of the
# demo reaches the user's own folders or keyring. The folder goes when the
# program ends, or on Ctrl+C or SIGTERM.
set -euo pipefail
build=$(cd "${1:?usage: demo.sh <build folder> [arguments...]}" && pwd)
shift
server_exe=$build/TestSupport/Loopback/Demo/velmor_demo_server
program=$build/OSX/VelmorDocsOSX/VelmorDocsOSX/velmordocs
for exe in "$server_exe" "$program"; do
  [[ -x $exe ]] || { echo "demo.sh: $exe is not built (bash scripts/build.sh)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmordocs-demo.XXXXXXXX")
chmod 700 "$scratch"
server_pid=
program_pid=
cleanup() {
  trap - EXIT INT TERM
  [[ -n $program_pid ]] && kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [[ -n $server_pid ]] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

# A session-bus address that leads nowhere, not none: without one, libdbus
# would start a bus of its own for the display (which can hang the window's
# accessibility set-up), and credentials stay in memory either way.
demo_env=(env DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-session-bus"
  XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
  VELMOR_RESOURCE_DIR="$build/OSX/VelmorDocsOSX/VelmorDocsOSX/Resources")
mkdir -m 700 "$scratch/data" "$scratch/config" "$scratch/cache"

"${demo_env[@]}" "$server_exe" "$scratch" &
server_pid=$!
for _ in $(seq 1 600); do
  [[ -f $scratch/account ]] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "demo.sh: the demo server did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -f $scratch/account ]] || { echo "demo.sh: the demo server wrote no account" >&2; exit 1; }
address=$(sed -n 's/^address=//p' "$scratch/account")
user=$(sed -n 's/^user=//p' "$scratch/account")
password=$(sed -n 's/^password=//p' "$scratch/account")

"${demo_env[@]}" "$program" "$@" &
program_pid=$!
cat <<TEXT
VelmorDocs demo
  server:   $address (its certificate is made for this run: accept it when asked)
  user:     $user
  password: $password
  program:  process $program_pid; logs in $scratch/data/VelmorDocs/Documents/logs
Stop with Ctrl+C, or by closing the window.
TEXT
wait "$program_pid" || true
program_pid=
