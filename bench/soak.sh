#!/usr/bin/env bash
# The long soak: the program under one of the soak loads for MINUTES, with the memory of its
# process tree (PSS summed over the program and the engine's web and network processes) and its
# windows sampled every 30 s, and the load page's final count of calls or pop-ups.
#
# usage: bench/soak.sh [--program PATH] [--shots DIR] [--every SECONDS] MINUTES [LOAD...]
#
# The loads (all three when none is named) are those of the soak tests (tests/e2e/fixtures/soak):
#   calls   1,000 calls a second from the main page, of four commands in turn
#   frame   the same from a frame at 127.0.0.1:8002, an origin that no grant admits
#   popups  pop-ups of the page API opened and closed without pause, each opening and closing
#           a window of the engine's own window.open
# Each load runs on a virtual display and in a network namespace of its own (so several runs
# may go side by side), with fresh private folders. --shots DIR keeps screenshots of the
# display at the start, the middle and the end of each run.
set -euo pipefail

self=$(realpath "$0")
root=$(cd "$(dirname "$self")/.." && pwd)
# shellcheck source=bench/process_tree.sh
. "$root/bench/process_tree.sh"
fixtures="$root/tests/e2e/fixtures/soak"

# Inside a run's own display: the portal, the program, the samples; prints "sample T PSS
# PROCESSES WINDOWS" lines, then "final JSON" (or "final none") and "alive yes|no".
if [ "${1:-}" = "--inner" ]; then
  shift
  load=$1 seconds=$2 every=$3 shots=$4 program=$5
  work=$(mktemp -d /tmp/soak-bench.XXXXXX)
  pids=()
  finish() {
    # Only the processes this run started, by their ids.
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sleep 1
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
  }
  trap finish EXIT

  ports=(8001)
  [ "$load" = frame ] && ports+=(8002)
  for port in "${ports[@]}"; do
    python3 -u "$fixtures/server.py" "$port" "$load" "$seconds" \
      >"$work/portal-$port.out" 2>"$work/portal-$port.log" &
    pids+=($!)
  done
  for port in "${ports[@]}"; do
    for _ in $(seq 1 400); do
      grep -q "soak portal" "$work/portal-$port.out" && break
      sleep 0.05
    done
    grep -q "soak portal" "$work/portal-$port.out" || { echo "the portal did not start" >&2; exit 1; }
  done
  # The load page is at the last port: the frame's for the frame load.
  reports="$work/portal-${ports[-1]}.out"
  requests="$work/portal-${ports[-1]}.log"

  "$program" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids=("$program_pid" "${pids[@]}")
  for _ in $(seq 1 1200); do
    grep -q "GET /settings.json" "$requests" && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.05
  done
  if ! grep -q "GET /settings.json" "$requests"; then
    echo "the load did not start" >&2
    tail -20 "$work/program.log" >&2
    exit 1
  fi

  # A click in a pop-up makes it open a window with the engine's window.open, which the engine
  # allows only for a gesture. The pop-ups stand on top of each other, so each is brought
  # forward first; one that has its page's title has its page's click handler too.
  if [ "$load" = popups ]; then
    (while :; do
      for w in $(xdotool search --onlyvisible --name '^Soak pop-up$' 2>/dev/null); do
        xdotool windowactivate --sync "$w" mousemove --window "$w" 100 100 click 1 >/dev/null 2>&1 || true
      done
      sleep 0.1
    done) &
    pids+=($!)
  fi

  sample() {
    local tree total=0 count=0 pss windows
    tree=$(process_tree "$program_pid")
    for p in $tree; do
      pss=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
      [ -n "$pss" ] || continue
      total=$((total + pss)) count=$((count + 1))
    done
    # The program's windows that the window manager holds.
    windows=0
    for w in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
      xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $program_pid\$" && windows=$((windows + 1))
    done
    echo "sample $1 $total $count $windows"
  }
  shot() {
    [ -n "$shots" ] || return 0
    import -window root "$shots/$load-$1.png" 2>/dev/null || true
  }

  begin=$SECONDS
  next_sample=0
  shot_at=(10 $((${seconds%.*} / 2)) $((${seconds%.*} - 5)))
  shot_names=(start middle end)
  bound=$((${seconds%.*} + 180))
  while kill -0 "$program_pid" 2>/dev/null; do
    t=$((SECONDS - begin))
    if [ $t -ge $next_sample ]; then
      sample $t
      next_sample=$((next_sample + every))
    fi
    if [ ${#shot_at[@]} -gt 0 ] && [ $t -ge "${shot_at[0]}" ]; then
      shot "${shot_names[0]}"
      shot_at=("${shot_at[@]:1}") shot_names=("${shot_names[@]:1}")
    fi
    grep -q '^soak report: {"final": *true' "$reports" && break
    [ $t -lt $bound ] || break
    sleep 1
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    sample $((SECONDS - begin))
    alive=yes
  else
    alive=no
    wait "$program_pid" && code=0 || code=$?
    echo "the program ended with $code:" >&2
    tail -30 "$work/program.log" >&2
  fi
  final=$(grep '^soak report: {"final": *true' "$reports" | tail -1 | sed 's/^soak report: //')
  echo "final ${final:-none}"
  echo "alive $alive"
  exit 0
fi

program="" shots="" every=30
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$2; shift 2 ;;
    --shots) shots=$(realpath "$2"); mkdir -p "$shots"; shift 2 ;;
    --every) every=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown argument: $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
minutes=${1:-}
case "$minutes" in ''|*[!0-9.]*) echo "usage: bench/soak.sh [options] MINUTES [LOAD...]" >&2; exit 2 ;; esac
shift
loads=("$@")
[ ${#loads[@]} -gt 0 ] || loads=(calls frame popups)
for load in "${loads[@]}"; do
  case "$load" in calls|frame|popups) ;; *) echo "unknown load: $load" >&2; exit 2 ;; esac
done
[ -n "$program" ] || program=$root/build/release/client/src/velmora
[ -x "$program" ] || { echo "no program at $program (scripts/build.sh, or --program PATH)" >&2; exit 1; }
seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "program: $program; $minutes min a load; load average: $(cut -d" " -f1-3 /proc/loadavg)"
status=0
for load in "${loads[@]}"; do
  err=$(mktemp /tmp/soak-bench-err.XXXXXX)
  out=$("$root/scripts/with-display.sh" "$self" --inner "$load" "$seconds" "$every" "$shots" \
          "$program" 2>"$err") || true
  echo "== $load"
  samples=$(grep '^sample ' <<<"$out" || true)
  if [ -z "$samples" ]; then
    echo "  the run failed:"
    sed 's/^/    /' "$err"
    rm -f "$err"
    status=1
    continue
  fi
  while read -r _ t kb procs windows; do
    echo "  ${t}s: PSS $(mib "$kb") MiB in $procs processes, $windows windows"
  done <<<"$samples"
  first=$(head -1 <<<"$samples" | awk '{ print $3 }')
  last=$(tail -1 <<<"$samples" | awk '{ print $3 }')
  alive=$(sed -n 's/^alive //p' <<<"$out")
  final=$(sed -n 's/^final //p' <<<"$out")
  echo "  memory: $(mib "$first") MiB at the start, $(mib "$last") MiB at the end; program alive at the end: $alive"
  python3 - "$final" <<'EOF'
import json, sys
text = sys.argv[1]
if text in ("", "none"):
    print("  no final report from the page")
    sys.exit(0)
r = json.loads(text)
calls = r.get("calls", r)
print(f"  calls: {calls['sent']} sent, {calls['answered']} answered, {calls['inFlight']} in flight"
      f" over {r['seconds']:.0f} s ({calls['answered'] / max(r['seconds'], 1):.0f} a second)")
for command, kinds in sorted(calls.get("answers", {}).items()):
    for kind, count in kinds.items():
        print(f"    {command}: {count} x {kind[:100]}")
if "popups" in r:
    p = r["popups"]
    print(f"  pop-ups: {p['opened']} opened, {p['created']} made, {p['refused']} refused,"
          f" {p['closed']} closed; windows at the end: {r['windows']}")
EOF
  grep -q '^alive yes' <<<"$out" || status=1
  [ -s "$err" ] && sed 's/^/  | /' "$err" | tail -40
  rm -f "$err"
done
exit $status
