#!/usr/bin/env bash
# Start-up time to the first finished page load, and memory after it, of the program and of
# surf (a minimal browser on the same web engine), side by side on the demo portal.
#
# usage: bench/startup_memory.sh [-n RUNS] [--program PATH] [--settle SECONDS] [--timeout SECONDS]
#
# Each run has a network namespace of its own (so the portal's port 8001 is free whatever
# else runs on this machine), a virtual display of its own and fresh private folders, so no
# run finds another's caches. Start-up is the time from starting the browser to the portal
# logging the request that the demo page makes from its load listener; memory is the PSS
# of the browser's whole process tree, the engine's web and network processes included,
# read from /proc/<pid>/smaps_rollup after the page has had time to settle.
set -euo pipefail

self=$(realpath "$0")
root=$(cd "$(dirname "$self")/.." && pwd)
portal="$root/demo/portal/server.py"
beacon="GET /loaded.txt"

# Inside a run's own namespace and display: start the portal, time one browser, measure it.
# Prints one line: "result <start-up ms> <PSS kB> <processes>", with a PSS breakdown on stderr.
if [ "${1:-}" = "--inner" ]; then
  shift
  settle=$1 timeout=$2
  shift 2
  ip link set lo up
  work=$(mktemp -d /tmp/startup-bench.XXXXXX)
  server=""
  browser=""
  finish() {
    # Only the processes this run started, by their ids; the engine's children follow the
    # browser out once their connection to it closes.
    for p in $browser $server; do kill "$p" 2>/dev/null || true; done
    for _ in $(seq 1 100); do
      alive=0
      for p in $browser $server; do kill -0 "$p" 2>/dev/null && alive=1; done
      [ $alive = 0 ] && break
      sleep 0.05
    done
    for p in $browser $server; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
  }
  trap finish EXIT

  python3 -u "$portal" 8001 >"$work/portal.out" 2>"$work/portal.log" &
  server=$!
  for _ in $(seq 1 200); do
    grep -q "portal on" "$work/portal.out" && break
    kill -0 $server 2>/dev/null || { echo "the portal did not start" >&2; cat "$work/portal.log" >&2; exit 1; }
    sleep 0.05
  done
  grep -q "portal on" "$work/portal.out" || { echo "the portal did not start in time" >&2; exit 1; }

  start=$EPOCHREALTIME
  "$@" >"$work/browser.log" 2>&1 &
  browser=$!
  deadline=$(( ${start%.*} + timeout ))
  until grep -q "$beacon" "$work/portal.log"; do
    if ! kill -0 $browser 2>/dev/null; then
      echo "the browser ended before the page loaded" >&2
      tail -20 "$work/browser.log" >&2
      exit 1
    fi
    if [ "${EPOCHREALTIME%.*}" -ge $deadline ]; then
      echo "the page did not finish loading within ${timeout}s" >&2
      tail -20 "$work/browser.log" >&2
      exit 1
    fi
    sleep 0.005
  done
  loaded=$EPOCHREALTIME
  startup_ms=$(awk -v a="$start" -v b="$loaded" 'BEGIN { printf "%d", (b - a) * 1000 }')

  sleep "$settle"
  # The browser's descendants, found through the parent ids of every process.
  tree=$(ps -e -o pid=,ppid= | awk -v root=$browser '
    { parent[$1] = $2 }
    END {
      member[root] = 1
      do {
        grew = 0
        for (p in parent) if (!(p in member) && (parent[p] in member)) { member[p] = 1; grew = 1 }
      } while (grew)
      for (p in member) print p
    }')
  total=0 count=0
  for p in $tree; do
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    [ -n "$pss" ] || continue
    total=$((total + pss)) count=$((count + 1))
    echo "    $(cat "/proc/$p/comm" 2>/dev/null) ($p): $pss kB" >&2
  done
  echo "result $startup_ms $total $count"
  exit 0
fi

runs=5 settle=2 timeout=60 program=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$runs" in ''|*[!0-9]*|0) echo "-n wants a positive whole number, not \"$runs\"" >&2; exit 2 ;; esac

# Without --program, the most recently built program of any build folder.
if [ -z "$program" ]; then
  program=$(ls -t "$root"/build/*/client/src/velmora 2>/dev/null | head -1 || true)
fi
for tool in unshare ip xvfb-run openbox dbus-run-session python3; do
  command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME COMMAND...: RUNS runs, each in its own namespace and display; prints the medians.
declare -A startup_median pss_median ok_runs
measure() {
  local name=$1
  shift
  local times="" sizes="" ok=0
  for i in $(seq 1 "$runs"); do
    local out
    out=$(unshare -n -- "$root/scripts/with-display.sh" "$self" --inner "$settle" "$timeout" "$@" \
            2>"/tmp/startup-bench-$name.err") || true
    local line
    line=$(grep '^result ' <<<"$out" || true)
    if [ -z "$line" ]; then
      echo "  $name run $i failed:" >&2
      sed 's/^/    /' "/tmp/startup-bench-$name.err" >&2
      continue
    fi
    read -r _ ms kb procs <<<"$line"
    echo "  $name run $i: start-up $ms ms, PSS $((kb / 1024)) MiB in $procs processes"
    [ "$i" = "$runs" ] && grep '^    ' "/tmp/startup-bench-$name.err" || true
    times+="$ms"$'\n' sizes+="$kb"$'\n' ok=$((ok + 1))
  done
  rm -f "/tmp/startup-bench-$name.err"
  startup_median[$name]=$(printf '%s' "$times" | median)
  local kb_median
  kb_median=$(printf '%s' "$sizes" | median)
  if [ "$kb_median" = "-" ]; then pss_median[$name]="-"; else
    pss_median[$name]=$(awk -v k="$kb_median" 'BEGIN { printf "%.1f", k / 1024 }'); fi
  ok_runs[$name]=$ok
}

echo "machine: $(nproc) x $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "runs: $runs each, PSS read ${settle}s after the load; load average: $(cut -d" " -f1-3 /proc/loadavg)"
names=()
url="http://localhost:8001/pc.php"
if [ -n "$program" ] && [ -x "$program" ]; then
  echo "velmora: $program"
  measure velmora "$program"
  names+=(velmora)
elif [ -n "$program" ]; then
  echo "velmora: $program is no executable: skipped"
else
  echo "velmora: not built (no build/*/client/src/velmora; pass --program PATH): skipped"
fi
if command -v surf >/dev/null; then
  echo "surf: $(command -v surf) $url"
  measure surf surf "$url"
  names+=(surf)
else
  echo "surf: not installed (apt-get install surf): skipped"
fi

printf '\n%-10s %20s %18s %8s\n' "" "start-up ms (median)" "PSS MiB (median)" "runs ok"
for n in "${names[@]}"; do
  printf '%-10s %20s %18s %8s\n' "$n" "${startup_median[$n]}" "${pss_median[$n]}" "${ok_runs[$n]}/$runs"
done
for n in "${names[@]}"; do [ "${ok_runs[$n]}" -gt 0 ] || exit 1; done
[ ${#names[@]} -gt 0 ]
