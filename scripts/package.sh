#!/usr/bin/env bash
# Makes the client's Debian package with CPack (its library dependencies from dpkg-shlibdeps)
# and prints where it is. With --check it then installs the package with apt-get, starts the
# installed program from its desktop entry under a virtual display against the demo portal,
# waits for its main window on the portal's page, and removes the package with
# `apt-get remove --purge`, checking that nothing of it is left. The check installs into the
# system: it needs root (or sudo) and refuses to run where the package is installed already.
#
# usage: scripts/package.sh [--check] [--build-dir DIR]   (default DIR: build/package)
#
# The package is built as Release, the shipped build (the test command packages its own test
# build, which is one); BUILD_TYPE names another build type.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$SECONDS

fail() { echo "package check: $*" >&2; exit 1; }

# Inside the virtual display: the demo portal, the program started as the desktop starts it,
# its main window on the portal's page, and the program ended again.
if [ "${1:-}" = "--inner" ]; then
  entry=$2
  work=$(mktemp -d /tmp/package-check.XXXXXX)
  portal="" program=""
  finish() {
    for p in $program $portal; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
  }
  trap finish EXIT
  python3 -u demo/portal/server.py 8001 >"$work/portal.out" 2>"$work/portal.log" &
  portal=$!
  for _ in $(seq 1 400); do grep -q "portal on" "$work/portal.out" && break; sleep 0.05; done
  grep -q "portal on" "$work/portal.out" || fail "the demo portal did not start"

  gio launch "$entry" >"$work/launch.log" 2>&1 || fail "gio launch $entry: $(cat "$work/launch.log")"
  window=""
  deadline=$((SECONDS + 120))
  until [ -n "$window" ] && grep -q "GET /loaded.txt" "$work/portal.log"; do
    [ $SECONDS -lt $deadline ] || fail "no main window on the portal's page within 120 s"
    window=$(xdotool search --name '^Velmoravoru$' 2>/dev/null | head -1 || true)
    sleep 0.1
  done
  program=$(xprop -id "$window" _NET_WM_PID | awk '{ print $3 }')
  exe=$(readlink "/proc/$program/exe" || true)
  [ "$exe" = /usr/bin/velmora ] || fail "the main window belongs to $exe, not to the installed program"
  class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  xprop -id "$window" WM_CLASS | grep -qF "\"$class\", \"$class\"" ||
    fail "the window class is not the entry's $class: $(xprop -id "$window" WM_CLASS)"
  echo "the installed program shows its main window on the demo portal (window class $class)"
  kill "$program"
  for _ in $(seq 1 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "the program did not end on SIGTERM"
  program=""
  exit 0
fi

check=0 dir=build/package
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    --build-dir) dir=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh
# Only what the package holds is built: the program and its desktop files.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target velmora velmora_desktop_files
made=$(cd "$dir" && cpack -G DEB)
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$made")
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "$made" >&2
  fail "cpack made no package"
fi
echo "package: $deb"
[ "$check" = 1 ] || exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt() { "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
name=$(dpkg-deb -f "$deb" Package)
installed() { dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qvx not-installed; }
installed && fail "$name is installed on this machine: the check installs and purges it, so remove it first"

removed=1
trap '[ $removed = 1 ] || apt remove --purge -y -qq "$name" >/dev/null 2>&1 || true' EXIT
removed=0
apt install -y -qq "$(realpath "$deb")" >/dev/null
files=$(dpkg-query -L "$name")
entry=$(grep '^/usr/share/applications/.*\.desktop$' <<<"$files") || fail "the package holds no desktop entry"
echo "installed $name: $(wc -l <<<"$files") paths"

scripts/with-display.sh "$root/scripts/package.sh" --inner "$entry"

apt remove --purge -y -qq "$name" >/dev/null
removed=1
installed && fail "$name is still installed after the purge"
left=()
while read -r path; do
  [ -e "$path" ] || continue
  # A folder that other packages use too stays; one that was this package's alone must go.
  if [ -d "$path" ] && { [ -n "$(ls -A "$path")" ] || dpkg-query -S "$path" >/dev/null 2>&1; }; then
    continue
  fi
  left+=("$path")
done <<<"$files"
for f in /var/lib/dpkg/info/"$name".*; do [ -e "$f" ] && left+=("$f"); done
((${#left[@]} == 0)) || fail "left behind after the purge: ${left[*]}"
echo "purged $name: nothing of it is left ($((SECONDS - started)) s in all)"
