#!/usr/bin/env bash
# Runs a command in a headless sway session of its own (native Wayland, no Xwayland): a
# session bus, private XDG folders, and, where the user may make them, a network (only its
# loopback) and mounts of its own, so that sessions run side by side. sway refuses to run as
# root: as root it runs as an ordinary user of a user namespace. The command finds the session
# through WAYLAND_DISPLAY and SWAYSOCK; DISPLAY is unset, so nothing falls back to X11.
#
# usage: with-sway.sh command [args...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${WITH_SWAY_NS:-}" ] && unshare -n -m true 2>/dev/null; then
  export WITH_SWAY_NS=1
  exec unshare -n -m --propagation private -- sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

if [ -z "${WITH_SWAY_INNER:-}" ]; then
  scratch=$(mktemp -d /tmp/velmora-sway.XXXXXX)
  # The document portal, started on the bus by the toolkit's first portal call, mounts its
  # file system in the runtime folder; it goes with the mount namespace, or is let go here.
  trap 'umount -l "$scratch/runtime/doc" 2>/dev/null || true; rm -rf "$scratch"' EXIT
  mkdir -p "$scratch"/{home,data,config,cache,runtime}
  chmod 700 "$scratch/runtime"
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
  export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
  export NO_AT_BRIDGE=1 GTK_A11Y=none WEBKIT_DISABLE_COMPOSITING_MODE=1
  export WITH_SWAY_INNER=$scratch
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK GDK_BACKEND
  printf '#!/bin/sh\nexec dbus-daemon "$@" 2>/dev/null\n' > "$scratch/dbus-daemon"
  chmod +x "$scratch/dbus-daemon"
  status=0
  dbus-run-session --dbus-daemon="$scratch/dbus-daemon" -- "$0" "$@" || status=$?
  exit $status
fi

scratch=$WITH_SWAY_INNER
log=$scratch/sway.log
# A new window takes the focus; a window that asks for it with the desktop's token gets it
# (sway's default only marks it urgent).
cat > "$scratch/sway.conf" <<CONF
output HEADLESS-1 resolution 1600x1000 position 0 0
xwayland disable
focus_on_window_activation focus
exec env > $scratch/sway.env
CONF
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(unshare --user --map-user=1000 --map-group=1000 --)
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_user[@]}" sway -c "$scratch/sway.conf" >"$log" 2>&1 &
compositor=$!
deadline=$((SECONDS + 60))
while [ ! -s "$scratch/sway.env" ] && kill -0 $compositor 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  sleep 0.05
done
if [ ! -s "$scratch/sway.env" ]; then
  echo "with-sway: sway did not come up:" >&2
  cat "$log" >&2
  kill $compositor 2>/dev/null || true
  exit 1
fi
WAYLAND_DISPLAY=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$scratch/sway.env")
SWAYSOCK=$(sed -n 's/^SWAYSOCK=//p' "$scratch/sway.env")
export WAYLAND_DISPLAY SWAYSOCK XDG_SESSION_TYPE=wayland
# Services that the bus starts (the portals) see the session too.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_SESSION_TYPE 2>/dev/null || true
status=0
"$@" || status=$?
if ! kill -0 $compositor 2>/dev/null; then
  echo "with-sway: sway ended while the command ran:" >&2
  cat "$log" >&2
fi
kill $compositor 2>/dev/null || true
wait $compositor 2>/dev/null || true
exit $status
