#!/usr/bin/env bash
# Runs a command on a virtual display of its own, with a window manager, a tray host and a
# session bus, with private XDG folders and, where the user may make one, a network of its own
# (only its loopback), so that engine tests can run side by side even on the ports that the
# demo deployment compiles in.
#
# usage: with-display.sh [--no-tray] command [args...]
set -euo pipefail
tray=1
if [ "${1:-}" = "--no-tray" ]; then tray=0; shift; fi

# A listing of a test program's tests (what CTest's discovery of them asks for before a run)
# runs no test and needs no display: it runs as it is, which spares every test program the
# start of a display that nothing uses.
if [ "${2:-}" = --gtest_list_tests ]; then exec "$@"; fi

if [ -z "${WITH_DISPLAY_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  export WITH_DISPLAY_NETNS=1
  [ "$tray" = 1 ] || set -- --no-tray "$@"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  exec unshare -n -- sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

if [ -z "${WITH_DISPLAY_INNER:-}" ]; then
  scratch=$(mktemp -d /tmp/velmora-display.XXXXXX)
  # The command's outcome is the wrapper's: a folder left behind is said, not failed.
  remove_folder=$(dirname "$(realpath "$0")")/remove_private_folder.sh
  trap 'bash "$remove_folder" "$scratch" || true' EXIT
  mkdir -p "$scratch"/{home,data,config,cache,runtime}
  chmod 700 "$scratch/runtime"
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
  export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
  export NO_AT_BRIDGE=1 GTK_A11Y=none WEBKIT_DISABLE_COMPOSITING_MODE=1
  export WITH_DISPLAY_INNER=1 WITH_DISPLAY_TRAY=$tray
  status=0
  # The session bus warns that it cannot raise its file limit in a container: it runs fine.
  printf '#!/bin/sh\nexec dbus-daemon "$@" 2>/dev/null\n' > "$scratch/dbus-daemon"
  chmod +x "$scratch/dbus-daemon"
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    dbus-run-session --dbus-daemon="$scratch/dbus-daemon" -- "$0" "$@" || status=$?
  exit $status
fi

# Inside the display: the window manager and the tray host first, then the command. On a
# busy machine the window manager can take long to come up, so it is awaited without a short
# bound, and started again if it ended on the way.
log=$(mktemp /tmp/velmora-wm.XXXXXX)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm=""
for _ in 1 2 3; do
  openbox --sm-disable >>"$log" 2>&1 &
  wm=$!
  deadline=$((SECONDS + 60))
  while kill -0 $wm 2>/dev/null && ! wm_ready && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  wm_ready && break
  echo "with-display: the window manager did not come up:" >&2
  cat "$log" >&2
  kill -0 $wm 2>/dev/null && break
done
host=""
if [ "$WITH_DISPLAY_TRAY" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 32 \
    >/dev/null 2>&1 &
  host=$!
fi
status=0
"$@" || status=$?
if ! kill -0 $wm 2>/dev/null; then
  echo "with-display: the window manager ended while the command ran:" >&2
  cat "$log" >&2
fi
kill $wm $host 2>/dev/null || true
rm -f "$log"
exit $status
