#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the client need, when
# any is missing. Safe to run again: it does nothing when everything is there.
set -euo pipefail

packages=(
  # Build.
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
  nlohmann-json3-dev libsoup-3.0-dev libsodium-dev libbrotli-dev libarchive-dev
  libpcre2-dev libicu-dev libidn2-dev libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  # Build: the icon drawing is read through the image library's SVG loader.
  librsvg2-common
  # Package: CPack's Debian generator finds the binary's library dependencies with these.
  dpkg-dev file
  # Running: the desktop's opener, GLib's TLS for the updater, a TLS authority for the demo
  # update server, a font for the program's Chinese texts, the icon theme of its dialogs' icons,
  # and the web engine's sandbox for page content (bubblewrap with its bus proxy).
  xdg-utils glib-networking ca-certificates openssl python3 iproute2 util-linux
  fonts-wqy-microhei adwaita-icon-theme bubblewrap xdg-dbus-proxy
  # Tests: virtual display, window manager, tray host, input, session bus, signatures.
  xvfb xauth openbox trayer xdotool x11-utils x11-xserver-utils dbus-x11 at-spi2-core minisign nodejs
  # Tests: a StatusNotifierItem host (xfce4-panel's status tray) and the bus tool that awaits it.
  xfce4-panel libglib2.0-bin
  # Tests: the hostile update server's HTTP/2.
  python3-h2
  clang-format clang-tidy shellcheck
  # Tests: the validators of the installed desktop entry and AppStream metadata.
  desktop-file-utils appstream
  # Tests on Wayland sessions (scripts/with-wayland.sh): sway, and KWin with KDE Plasma's
  # desktop portal (about 170 packages, some 4 minutes to install); the keys' tool is built
  # against the Wayland client library and xkbcommon.
  sway kwin-wayland qtwayland5 xdg-desktop-portal xdg-desktop-portal-kde libwayland-dev
  libxkbcommon-dev fuse3
  # Fuzzing: clang with libFuzzer and the sanitizers (scripts/fuzz.sh).
  clang libclang-rt-14-dev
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
  # Another installer may hold the package lock for a while: wait for it rather than fail.
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1800)
  "${sudo_cmd[@]}" "${apt[@]}" update -qq
  "${sudo_cmd[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
