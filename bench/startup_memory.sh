#!/usr/bin/env bash
# Start-up time to the first finished page load, and memory after it, of the program and of
# surf (a minimal browser on the same web engine), side by side on the demo portal. With
# --sandbox-cost, the program with its web sandbox and the program without it instead (its
# sandbox's helper taken away in a mount namespace of its own, so that it runs unsandboxed).
#
# usage: bench/startup_memory.sh [-n RUNS] [--program PATH] [--settle SECONDS] [--timeout SECONDS]
#                                [--sandbox-cost]
#
# Each run has a network namespace of its own (so the portal's port 8001 is free whatever
# else runs on this machine), a virtual display of its own and fresh private folders, so no
# run finds another's caches. Start-up is the time from starting the browser to the portal
# logging the request that the demo page makes from its load listener (the time at which the
# page itself was asked for is shown too: what comes before it is the browser's own start);
# memory is the PSS (and the private part of it) of the browser's whole process tree, the
# engine's web and network processes included, read from /proc/<pid>/smaps_rollup after the
# page has had time to settle.
set -euo pipefail

self=$(realpath "$0")
root=$(cd "$(dirname "$self")/.." && pwd)
portal="$root/demo/portal/server.py"
request="GET /pc.php" beacon="GET /loaded.txt"

# Inside a run's own namespace and display: start the portal, time one browser, measure it.
# Prints one line: "result <start-up ms> <page request ms> <PSS kB> <private kB> <processes>",
# with a breakdown by process on stderr.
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
  requested=""
  until grep -q "$beacon" "$work/portal.log"; do
    # When the page was asked for: what comes before is the browser's own start-up.
    [ -n "$requested" ] || ! grep -q "$request" "$work/portal.log" || requested=$EPOCHREALTIME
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
  [ -n "$requested" ] || requested=$loaded
  request_ms=$(awk -v a="$start" -v b="$requested" 'BEGIN { printf "%d", (b - a) * 1000 }')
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
  total=0 private=0 count=0
  for p in $tree; do
    read -r pss own < <(awk '/^Pss:/ { pss = $2 } /^Private_(Clean|Dirty):/ { own += $2 }
                             END { if (pss != "") print pss, own + 0 }' "/proc/$p/smaps_rollup" 2>/dev/null) || true
    [ -n "${pss:-}" ] || continue
    total=$((total + pss)) private=$((private + own)) count=$((count + 1))
    echo "    $(cat "/proc/$p/comm" 2>/dev/null) ($p): PSS $pss kB, private $own kB" >&2
    pss=""
  done
  echo "result $startup_ms $request_ms $total $private $count"
  exit 0
fi

runs=5 settle=2 timeout=60 program="" sandbox_cost=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --sandbox-cost) sandbox_cost=1; shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$runs" in ''|*[!0-9]*|0) echo "-n wants a positive whole number, not \"$runs\"" >&2; exit 2 ;; esac

# Without --program, the release build of scripts/build.sh, else the most recently built
# program of any build folder (whose build type the report names).
if [ -z "$program" ]; then
  if [ -x "$root/build/release/client/src/velmora" ]; then
    program=$root/build/release/client/src/velmora
  else
    program=$(ls -t "$root"/build/*/client/src/velmora 2>/dev/null | head -1 || true)
  fi
fi
build_type() {
  local cache type
  cache="$(dirname "$1")/../../CMakeCache.txt"
  [ -f "$cache" ] || { echo unknown; return; }
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
  # An empty cache entry is the top-level default.
  echo "${type:-RelWithDebInfo}"
}
for tool in unshare ip xvfb-run openbox dbus-run-session python3; do
  command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }'; }

# The browsers to compare, each a name and its command line (for the report).
url="http://localhost:8001/pc.php"
names=()
declare -A command_of times requests pss private ok_runs
# Both sides of the sandbox comparison start through the same mount namespace wrapper; one
# of them hides bubblewrap in it, which the program finds out and runs without the sandbox.
in_mount_ns=(unshare -m -- sh -c '[ -z "$1" ] || mount --bind /dev/null "$1"; exec "$0"')
if [ "$sandbox_cost" = 1 ] && [ -x "$program" ]; then
  unshare -m true 2>/dev/null || { echo "--sandbox-cost needs mount namespaces (root)" >&2; exit 1; }
  names+=(sandboxed unsandboxed)
  command_of[sandboxed]="$program (build type: $(build_type "$program")), web sandbox on"
  command_of[unsandboxed]="$program with /usr/bin/bwrap hidden: web sandbox off"
elif [ -n "$program" ] && [ -x "$program" ]; then
  # The program opens the portal by itself; it takes no address.
  names+=(velmora) command_of[velmora]="$program (build type: $(build_type "$program"))"
elif [ -n "$program" ]; then
  echo "velmora: $program is no executable: skipped"
else
  echo "velmora: not built (no build/*/client/src/velmora; pass --program PATH): skipped"
fi
if [ "$sandbox_cost" = 1 ]; then
  :
elif command -v surf >/dev/null; then
  names+=(surf) command_of[surf]="surf $url"
else
  echo "surf: not installed (apt-get install surf): skipped"
fi
[ ${#names[@]} -gt 0 ] || exit 1

echo "machine: $(nproc) x $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "runs: $runs each, alternating; PSS read ${settle}s after the load; load average: $(cut -d" " -f1-3 /proc/loadavg)"
for n in "${names[@]}"; do echo "$n: ${command_of[$n]}"; ok_runs[$n]=0; done

# One run: a namespace and a display of its own. The browsers take turns, so that a change
# in the machine's load or in what else maps the same libraries (which moves PSS) falls on
# both alike.
err=$(mktemp /tmp/startup-bench-err.XXXXXX)
trap 'rm -f "$err"' EXIT
for i in $(seq 1 "$runs"); do
  for n in "${names[@]}"; do
    case $n in
      velmora) cmd=("$program") ;;
      sandboxed) cmd=("${in_mount_ns[@]}" "$program" "") ;;
      unsandboxed) cmd=("${in_mount_ns[@]}" "$program" /usr/bin/bwrap) ;;
      surf) cmd=(surf "$url") ;;
    esac
    out=$(unshare -n -- "$root/scripts/with-display.sh" "$self" --inner "$settle" "$timeout" "${cmd[@]}" \
            2>"$err") || true
    line=$(grep '^result ' <<<"$out" || true)
    if [ -z "$line" ]; then
      echo "  $n run $i failed:" >&2
      sed 's/^/    /' "$err" >&2
      continue
    fi
    read -r _ ms asked kb own procs <<<"$line"
    echo "  $n run $i: start-up $ms ms (page asked for at $asked ms), PSS $(mib "$kb") MiB (private $(mib "$own") MiB) in $procs processes"
    [ "$i" = "$runs" ] && grep '^    ' "$err" || true
    times[$n]+="$ms"$'\n' requests[$n]+="$asked"$'\n' pss[$n]+="$kb"$'\n' private[$n]+="$own"$'\n'
    ok_runs[$n]=$((ok_runs[$n] + 1))
  done
done

echo
echo "medians: start-up to the finished load; the page request; PSS and private memory of the tree"
printf '%-10s %14s %14s %10s %12s %8s\n' "" "start-up ms" "request ms" "PSS MiB" "private MiB" "runs ok"
for n in "${names[@]}"; do
  printf '%-10s %14s %14s %10s %12s %8s\n' "$n" "$(printf '%s' "${times[$n]:-}" | median)" \
    "$(printf '%s' "${requests[$n]:-}" | median)" \
    "$(mib "$(printf '%s' "${pss[$n]:-}" | median)")" "$(mib "$(printf '%s' "${private[$n]:-}" | median)")" \
    "${ok_runs[$n]}/$runs"
done
for n in "${names[@]}"; do [ "${ok_runs[$n]}" -gt 0 ] || exit 1; done
