#!/usr/bin/env bash
# Installs every Debian package the build and the tests need.
# Idempotent: when all packages are present it does nothing and prints nothing.
set -euo pipefail

packages=(
  cmake ninja-build ccache lld g++ pkg-config python3
  # The Boost libraries the build links, not libboost-all-dev: that one
  # brings a third more packages (MPI, Python, the other libraries).
  libboost-dev libboost-filesystem-dev libboost-iostreams-dev libboost-regex-dev
  libboost-serialization-dev libboost-thread-dev libboost-chrono-dev libboost-date-time-dev
  libboost-system-dev nlohmann-json3-dev libfmt-dev
  libzip-dev zlib1g-dev libcrypto++-dev libxml2-dev libicu-dev
  liblucene++-dev libgtest-dev libgmock-dev libbenchmark-dev
  tzdata locales shared-mime-info xdg-utils desktop-file-utils file libglib2.0-bin ca-certificates
  libsecret-1-dev dbus gnome-keyring
  libcurl4-openssl-dev libssl-dev
  # Qt Widgets for the bridge library's alerts and the desktop interface;
  # the offscreen platform plugin and one font let the Qt tests run without
  # a display.
  qt6-base-dev qt6-qpa-plugins libqt6test6 fonts-dejavu-core
  # The window in a Wayland session without X.
  qt6-wayland
  # The SVG image plugin: the bridge reads its library-sharing pictures as SVG.
  qt6-svg-dev
  # PDF thumbnails and previews; GIO launches a document's default application.
  qt6-pdf-dev libglib2.0-dev
  # The interface tests that need a real X server and clipboard.
  xvfb xauth xclip
  # Qt WebEngine with its web channel and helper process: the page that runs
  # a forms engine (formhost) and its tests.
  qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests format under en_US.UTF-8, and under de_DE.UTF-8 to show that
# numbers ignore the process locale; generate them when the system lacks them.
for loc in en_US de_DE; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8\$"; then
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    if ! grep -q "^${loc}.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "${loc}.UTF-8 UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen >/dev/null
  fi
done
