#!/usr/bin/env bash
# Runs a command in a headless Wayland session of its own, native Wayland without Xwayland:
#   sway  sway 1.7 (wlroots); sway refuses to run as root, so as root it runs as an ordinary
#         user of a user namespace
#   kwin  kwin_wayland --virtual (KDE Plasma 5.27's compositor) with the desktop portal of KDE
#         Plasma on the session bus
# with a session bus, private XDG and temporary folders and, where the user may make them, a
# network (only its loopback), mounts and processes of its own, so that sessions run side by
# side. The command finds the session through WAYLAND_DISPLAY (and SWAYSOCK on sway); DISPLAY
# is unset, so nothing falls back to X11. KWIN_LOG names KWin's log, where its scripts print.
#
# usage: with-wayland.sh sway|kwin command [args...]
set -euo pipefail
kind=${1:-}
case $kind in
  sway | kwin) shift ;;
  *) echo "usage: with-wayland.sh sway|kwin command [args...]" >&2; exit 2 ;;
esac

# Processes of its own too: what the session started ends with it (see with-display.sh), and
# the first process, a shell that waits for the session, quietly takes over orphans.
if [ -z "${WITH_WAYLAND_NS:-}" ] && unshare -n -m -p -f --kill-child --mount-proc true 2>/dev/null
then
  export WITH_WAYLAND_NS=1
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  exec unshare -n -m -p -f --kill-child --mount-proc --propagation private -- \
    sh -c 'ip link set lo up && { "$0" "$@"; exit $?; }' "$0" "$kind" "$@"
fi

if [ -z "${WITH_WAYLAND_INNER:-}" ]; then
  scratch=$(mktemp -d /tmp/velmora-wayland.XXXXXX)
  # The command's outcome is the wrapper's: a folder left behind is said, not failed.
  remove_folder=$(dirname "$(realpath "$0")")/remove_private_folder.sh
  trap 'bash "$remove_folder" "$scratch" || true' EXIT
  mkdir -p "$scratch"/{home,data,config,cache,runtime,tmp}
  chmod 700 "$scratch/runtime"
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
  export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
  export NO_AT_BRIDGE=1 GTK_A11Y=none WEBKIT_DISABLE_COMPOSITING_MODE=1 XDG_SESSION_TYPE=wayland
  export WITH_WAYLAND_INNER=$scratch
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK GDK_BACKEND
  # The session bus warns that it cannot raise its file limit in a container: it runs fine.
  printf '#!/bin/sh\nexec dbus-daemon "$@" 2>/dev/null\n' > "$scratch/dbus-daemon"
  chmod +x "$scratch/dbus-daemon"
  status=0
  dbus-run-session --dbus-daemon="$scratch/dbus-daemon" -- "$0" "$kind" "$@" || status=$?
  exit $status
fi

scratch=$WITH_WAYLAND_INNER
log=$scratch/compositor.log
ready=""
case $kind in
  sway)
    # A window that asks for the focus with the desktop's token gets it (sway's default only
    # marks it urgent).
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
    ready=$scratch/sway.env
    ;;
  kwin)
    # The installed binary carries a file capability that a container's bounding set may lack,
    # so that it cannot be started; a copy carries none. Without its permission checks KWin
    # lets the test's tools use its fake input, scripting and screenshots.
    cp "$(command -v kwin_wayland)" "$scratch/kwin_wayland"
    export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KWIN_LOG=$log
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
      QT_QPA_PLATFORM=offscreen \
      "$scratch/kwin_wayland" --virtual --width 1600 --height 1000 --socket wayland-velmora \
      --no-lockscreen >"$log" 2>&1 &
    ready=$XDG_RUNTIME_DIR/wayland-velmora
    ;;
esac
compositor=$!
# On a busy machine a compositor can take long to come up: a generous bound.
deadline=$((SECONDS + 120))
while [ ! -s "$ready" ] && [ ! -S "$ready" ] && kill -0 $compositor 2>/dev/null &&
  [ $SECONDS -lt $deadline ]; do
  sleep 0.05
done
if [ ! -s "$ready" ] && [ ! -S "$ready" ]; then
  echo "with-wayland: $kind did not come up:" >&2
  cat "$log" >&2
  kill $compositor 2>/dev/null || true
  exit 1
fi
if [ "$kind" = sway ]; then
  WAYLAND_DISPLAY=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$ready")
  SWAYSOCK=$(sed -n 's/^SWAYSOCK=//p' "$ready")
  export WAYLAND_DISPLAY SWAYSOCK
else
  export WAYLAND_DISPLAY=wayland-velmora
  # KWin takes its name on the bus (its scripting, its shortcuts) after it listens.
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetNameOwner string:"$1" >/dev/null 2>&1
  }
  while ! { owned org.kde.KWin && owned org.kde.kglobalaccel; } &&
    kill -0 $compositor 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    sleep 0.05
  done
fi
# The services that the bus starts (the portal and its backend) draw on this session too.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_SESSION_TYPE \
  ${XDG_CURRENT_DESKTOP:+XDG_CURRENT_DESKTOP KDE_FULL_SESSION QT_QPA_PLATFORM=wayland} \
  2>/dev/null || true
status=0
"$@" || status=$?
if ! kill -0 $compositor 2>/dev/null; then
  echo "with-wayland: $kind ended while the command ran:" >&2
  cat "$log" >&2
fi
kill $compositor 2>/dev/null || true
wait $compositor 2>/dev/null || true
exit $status
