#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the client need, when
# any is missing. Safe to run again: it does nothing when everything is there.
set -euo pipefail

packages=(
  # Build.
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
  nlohmann-json3-dev libsoup-3.0-dev libsodium-dev libbrotli-dev libarchive-dev
  libpcre2-dev libidn2-dev libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  # Running: the desktop's opener, GLib's TLS for the updater, a TLS authority for the demo
  # update server.
  xdg-utils glib-networking ca-certificates openssl python3 iproute2 util-linux
  # Tests: virtual display, window manager, tray host, input, session bus, signatures.
  xvfb xauth openbox trayer xdotool x11-utils dbus-x11 at-spi2-core minisign nodejs
  clang-format clang-tidy
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node may come from outside Debian's packages on a developer machine.
if command -v node >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}")
fi
read -r -a missing <<< "${missing[*]}"

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
