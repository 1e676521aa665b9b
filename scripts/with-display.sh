#!/usr/bin/env bash
# Runs a command on a virtual display of its own, with a window manager, a tray host and a
# session bus, with private XDG and temporary folders and, where the user may make them, a
# network (only its loopback) and processes of its own, so that engine tests can run side by
# side even on the ports that the demo deployment compiles in. Process numbers repeat from one
# session to the next then, so nothing of a session's is named by them in a shared folder.
#
# usage: with-display.sh [--no-tray | --sni-tray] command [args...]
#   The tray host is trayer (XEmbed icons only); --sni-tray runs xfce4-panel with its status
#   tray plugin instead, which hosts StatusNotifierItems (and XEmbed icons), and starts the
#   command once the panel's StatusNotifierWatcher reports its host. The command finds the tray
#   host's process id in WITH_DISPLAY_TRAY_PID.
# WITH_DISPLAY_TRAY_HOST (trayer, xfce4-panel or none) names the tray host too, for CTest, which
# hands a test's wrapper no options of its own.
set -euo pipefail
tray=${WITH_DISPLAY_TRAY_HOST:-trayer}
case "${1:-}" in
  --no-tray) tray=none; shift ;;
  --sni-tray) tray=xfce4-panel; shift ;;
esac
case "$tray" in
  trayer | xfce4-panel | none) ;;
  *) echo "with-display: no tray host '$tray' (trayer, xfce4-panel or none)" >&2; exit 2 ;;
esac

# A listing of a test program's tests (what CTest's discovery of them asks for before a run)
# runs no test and needs no display: it runs as it is, which spares every test program the
# start of a display that nothing uses.
if [ "${2:-}" = --gtest_list_tests ]; then exec "$@"; fi

if [ -z "${WITH_DISPLAY_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  export WITH_DISPLAY_NETNS=1
  case "$tray" in
    none) set -- --no-tray "$@" ;;
    xfce4-panel) set -- --sni-tray "$@" ;;
  esac
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  exec unshare -n -- sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

if [ -z "${WITH_DISPLAY_INNER:-}" ]; then
  scratch=$(mktemp -d /tmp/velmora-display.XXXXXX)
  # The command's outcome is the wrapper's: a folder left behind is said, not failed.
  remove_folder=$(dirname "$(realpath "$0")")/remove_private_folder.sh
  trap 'bash "$remove_folder" "$scratch" || true' EXIT
  mkdir -p "$scratch"/{home,data,config,cache,runtime,tmp}
  chmod 700 "$scratch/runtime"
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
  export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
  export NO_AT_BRIDGE=1 GTK_A11Y=none WEBKIT_DISABLE_COMPOSITING_MODE=1
  export WITH_DISPLAY_INNER=1 WITH_DISPLAY_TRAY=$tray
  status=0
  # The session bus warns that it cannot raise its file limit in a container: it runs fine.
  printf '#!/bin/sh\nexec dbus-daemon "$@" 2>/dev/null\n' > "$scratch/dbus-daemon"
  chmod +x "$scratch/dbus-daemon"
  # The session below the display server lives in a process namespace of its own: when it
  # ends, whatever it started ends with it (a service that its bus started, a helper of the
  # program that outlived it), so that nothing keeps the caller's output open (CTest reads a
  # test's output until every holder has closed it) or lives on beside the next session. The
  # display server stays outside it, since it tells a display in use from the process number
  # in its lock file, which another namespace would not know.
  # Its first process is a shell that waits for the session and quietly takes over the
  # processes whose parents ended before them, as the first process of a namespace must.
  own_processes=()
  if unshare -p -f --kill-child --mount-proc true 2>/dev/null; then
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    own_processes=(unshare -p -f --kill-child --mount-proc -- sh -c '"$@"; exit $?' sh)
  fi
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "${own_processes[@]}" \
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
case "$WITH_DISPLAY_TRAY" in
  trayer)
    trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 32 \
      >/dev/null 2>&1 &
    host=$!
    ;;
  xfce4-panel)
    # One panel along the top, 32 pixels high, holding the status tray plugin alone.
    panel_config="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    mkdir -p "$panel_config"
    cat >"$panel_config/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
    # The panel has no session manager here, and says so.
    xfce4-panel --disable-wm-check >/dev/null 2>&1 &
    host=$!
    host_ready() {
      gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
    }
    deadline=$((SECONDS + 120))
    while kill -0 $host 2>/dev/null && ! host_ready && [ $SECONDS -lt $deadline ]; do
      sleep 0.05
    done
    if ! host_ready; then
      echo "with-display: xfce4-panel's status tray did not come up" >&2
      kill $wm $host 2>/dev/null || true
      rm -f "$log"
      exit 1
    fi
    ;;
esac
status=0
WITH_DISPLAY_TRAY_PID=$host "$@" || status=$?
if ! kill -0 $wm 2>/dev/null; then
  echo "with-display: the window manager ended while the command ran:" >&2
  cat "$log" >&2
fi
kill $wm $host 2>/dev/null || true
rm -f "$log"
exit $status
