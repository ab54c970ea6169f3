#!/usr/bin/env bash
# Runs the program against the demonstration server of a build tree (built
# already: this script builds nothing), in a scratch folder of its own.
#   bash scripts/demo.sh <build folder> [program arguments...]
# The program's data, configuration and cache stay in the scratch folder, and
# so do its credentials: the demo server and the program share a session bus
# and a keyring of this run's own, whose files are in the folder too (the
# keyring unlocked with a password drawn for the run, never shown or
# written), so nothing of the demo reaches the user's own folders, and the
# user's own keyring is never used. The daemons and the folder go when the
# program ends, or on Ctrl+C or SIGTERM. Without gnome-keyring-daemon the
# credentials stay in memory and the login screen leaves the user name empty.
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
keyring_pid=
bus_pid=
# Ends the process by its id and waits for it; its status does not matter.
stop() {
  [[ -n $1 ]] || return 0
  kill -TERM "$1" 2>/dev/null || return 0
  wait "$1" 2>/dev/null || true
}
cleanup() {
  trap - EXIT INT TERM
  stop "$program_pid"
  stop "$server_pid"
  stop "$keyring_pid"
  stop "$bus_pid"
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
mkdir -m 700 "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/run"

# The session bus and keyring as the keyring tests start theirs: the bus
# from a configuration of its own (no service activation), the keyring's
# login collection made and unlocked with the password on its standard
# input. Its keyrings folder is below the scratch data folder.
start_keyring() {
  cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  : >"$scratch/run/bus-address"
  dbus-daemon --config-file="$scratch/bus.conf" --nofork --print-address=1 \
    </dev/null >"$scratch/run/bus-address" 2>/dev/null &
  bus_pid=$!
  local _
  for _ in $(seq 1 200); do
    [[ $(wc -l <"$scratch/run/bus-address") -ge 1 ]] && break
    kill -0 "$bus_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  bus_address=$(head -n 1 "$scratch/run/bus-address")
  [[ -n $bus_address ]] || return 1
  local password
  password=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
  printf '%s' "$password" | env DBUS_SESSION_BUS_ADDRESS="$bus_address" XDG_RUNTIME_DIR="$scratch/run" \
    XDG_DATA_HOME="$scratch/data" HOME="$scratch" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring_pid=$!
  password=
  # Ready once it names a default collection.
  for _ in $(seq 1 300); do
    dbus-send --bus="$bus_address" --print-reply=literal --dest=org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q /collection/ && return 0
    kill -0 "$keyring_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Without a keyring, a session-bus address that leads nowhere, not none:
# without one, libdbus would start a bus of its own for the display (which
# can hang the window's accessibility set-up).
bus_address=
installed() {
  local name
  for name in "$@"; do command -v "$name" >/dev/null || return 1; done
}
if ! installed dbus-daemon dbus-send gnome-keyring-daemon; then
  echo "demo.sh: no private keyring (dbus-daemon, dbus-send or gnome-keyring-daemon is not installed:" \
       "Debian packages dbus and gnome-keyring); credentials stay in memory and the login screen" \
       "leaves the user name empty" >&2
elif ! start_keyring; then
  echo "demo.sh: the private keyring did not start; credentials stay in memory and the login screen" \
       "leaves the user name empty" >&2
  stop "$keyring_pid"
  stop "$bus_pid"
  keyring_pid=""
  bus_pid=""
  bus_address=""
fi
[[ -n $bus_address ]] || bus_address="unix:path=$scratch/no-session-bus"

demo_env=(env DBUS_SESSION_BUS_ADDRESS="$bus_address"
  XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
  VELMOR_RESOURCE_DIR="$build/OSX/VelmorDocsOSX/VelmorDocsOSX/Resources")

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
