#!/usr/bin/env bash
# Start-up time to the first finished page load, and memory after it, of the program, of a
# bare GTK window holding one WebKitWebView (bench/bare_window.cpp, the floor: the same engine
# and page with nothing of the program's own), once with the engine's defaults (no sandbox, an
# 800x600 window) and once as the program shows its page (the engine's sandbox on, the size of
# the program's main window, which the engine's buffers follow), and of surf (a minimal
# browser on the same web engine, Debian's package `surf`), side by side on the demo portal,
# with the program's ratios to each. With --sandbox-cost, the program with its web sandbox and
# the program without it instead (its sandbox's helper taken away in a mount namespace of its
# own, so that it runs unsandboxed). With --instructions, the instructions that each browser's
# own process runs up to the load instead, counted by valgrind's callgrind: a figure that does
# not move with the machine's load, as times do (and the web and network processes, which run
# uncounted, still do their part of the start).
#
# usage: bench/startup_memory.sh [-n RUNS] [--program PATH] [--bare PATH] [--settle SECONDS]
#                                [--timeout SECONDS] [--cpus LIST] [--only NAMES] [--sandbox-cost]
#                                [--instructions [--profiles DIR]] [--build NAME=PATH ...]
#
# --profiles keeps each run's callgrind counts up to the load as DIR/<browser>.<run>.callgrind,
# for a breakdown by library and function (callgrind_annotate --inclusive=yes).
# --build runs another build of the program (an earlier commit, other flags) under that name in
# the same turns, so that a change is measured against the load that the runs shared; every
# build of the program gets its ratios to the others.
# Each run has a network namespace of its own (so the portal's port 8001 is free whatever
# else runs on this machine), a virtual display of its own and fresh private folders, so no
# run finds another's caches. Start-up is the time from starting the browser to the portal
# logging the request that the demo page makes from its load listener (the time at which the
# page itself was asked for is shown too: what comes before it is the browser's own start);
# the CPU time is that of the browser's own process up to then; memory is the PSS (and the
# private part of it) of the browser's whole process tree, the engine's web and network
# processes included, read from /proc/<pid>/smaps_rollup after the page has had time to
# settle. PSS and private memory move with what else on the machine maps the same libraries
# (other programs on the engine share its pages); RSS does not. --cpus pins every run (display, portal, browser and engine) to those processors.
# The browsers take turns in every round; the table gives medians and, in brackets, the
# spread between the runs' quartiles; the ratios are given of the medians and, steadier on a
# loaded machine, as the median of the ratios within each round.
set -euo pipefail

self=$(realpath "$0")
root=$(cd "$(dirname "$self")/.." && pwd)
# shellcheck source=bench/process_tree.sh
. "$root/bench/process_tree.sh"
portal="$root/demo/portal/server.py"
request="GET /pc.php" beacon="GET /loaded.txt"

# Inside a run's own namespace and display: start the portal, time one browser, measure it.
# Arguments: the settle time, the time-out, the portal's folder of pages (empty: the demo's),
# the number of windows the page opens that must have loaded (each asks for
# /window-loaded.txt), "callgrind" when the browser runs under callgrind (else "time"), then the
# browser's command. Prints one line: "result <start-up ms> <page request ms> <PSS kB>
# <private kB> <processes> <CPU ms> <windows ms> <RSS kB> <instructions>", with a breakdown by
# process on stderr. The CPU time and the instructions are the browser's own process's up to
# the load; the windows time runs from the start to the last window's load (the start-up
# without any). Under callgrind, the counts go to the run's own folder.
if [ "${1:-}" = "--inner" ]; then
  shift
  settle=$1 timeout=$2 pages=$3 windows=$4 count_with=$5
  shift 5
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
      [ "$alive" = 0 ] && break
      sleep 0.05
    done
    for p in $browser $server; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
  }
  trap finish EXIT

  # The portal's output comes through a pipe that this shell reads a line at a time as it is
  # written, with no process started for a look: the runs are timed to those lines, and
  # starting processes to poll a log would take the cores from the browser that is timed.
  mkfifo "$work/portal.pipe"
  # shellcheck disable=SC2086 # no folder of pages is no argument
  python3 -u "$portal" 8001 $pages >"$work/portal.pipe" 2>&1 &
  server=$!
  exec {portal_lines}<"$work/portal.pipe"
  start=""
  deadline=$((${EPOCHREALTIME%.*} + timeout))
  requested="" loaded_windows=0 partial=""
  # Reads the portal's lines until one holds $1, for at most until $2 (seconds since the
  # epoch), noting when the page was asked for and counting the windows' loads on the way;
  # every line goes to portal.log. Fails, saying why, when $3 did not happen in time.
  read_until() {
    local line status
    while :; do
      if IFS= read -r -t 1 -u "$portal_lines" line; then
        line=$partial$line partial=""
        printf '%s\n' "$line" >>"$work/portal.log"
        case $line in *"$request"*) [ -n "$requested" ] || requested=$EPOCHREALTIME ;; esac
        case $line in *"GET /window-loaded.txt"*) loaded_windows=$((loaded_windows + 1)) ;; esac
        case $line in *"$1"*) return 0 ;; esac
      else
        status=$?
        # A time-out keeps what it read of a line; anything else is the portal's end.
        [ $status -gt 128 ] || { echo "the portal ended before $3" >&2; exit 1; }
        partial+=$line
      fi
      if [ -n "$browser" ] && ! kill -0 "$browser" 2>/dev/null; then
        echo "the browser ended before $3" >&2
        tail -20 "$work/browser.log" >&2
        exit 1
      fi
      if [ "${EPOCHREALTIME%.*}" -ge "$2" ]; then
        echo "$3 did not happen within ${timeout}s" >&2
        [ -z "$browser" ] || tail -20 "$work/browser.log" >&2
        exit 1
      fi
    done
  }
  read_until "portal on" "$deadline" "the portal's start"

  start=$EPOCHREALTIME
  VALGRIND_OPTS="--callgrind-out-file=$work/callgrind.out.%p" "$@" >"$work/browser.log" 2>&1 &
  browser=$!
  deadline=$((${start%.*} + timeout))
  read_until "$beacon" "$deadline" "the page's load"
  loaded=$EPOCHREALTIME
  # User and system time of the browser's own process (fields 14 and 15, in clock ticks).
  cpu_ms=$(awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d", ($12 + $13) * 1000 / hz }' \
             "/proc/$browser/stat" 2>/dev/null || echo 0)
  [ -n "$requested" ] || requested=$loaded
  windows_at=$loaded
  if [ "$windows" -gt 0 ]; then
    while [ "$loaded_windows" -lt "$windows" ]; do
      read_until "GET /window-loaded.txt" "$deadline" "the load of $windows windows"
    done
    windows_at=$EPOCHREALTIME
  fi
  # Under callgrind, the instructions that the browser's own process ran up to here: its
  # counts so far are written out on request, and read from that dump.
  instructions=0
  if [ "$count_with" = callgrind ]; then
    callgrind_control --dump=loaded "$browser" >"$work/dump.log" 2>&1 ||
      { echo "callgrind_control could not reach the browser:" >&2; cat "$work/dump.log" >&2; exit 1; }
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$work"/callgrind.out.*.1 2>/dev/null || true)
    [ -n "$instructions" ] || { echo "no callgrind dump of the load" >&2; exit 1; }
    # The outer run names where the counts are kept, when it keeps them.
    [ -z "${STARTUP_PROFILE:-}" ] || cp "$work"/callgrind.out.*.1 "$STARTUP_PROFILE"
  fi
  ms() { awk -v a="$start" -v b="$1" 'BEGIN { printf "%d", (b - a) * 1000 }'; }
  request_ms=$(ms "$requested") startup_ms=$(ms "$loaded") windows_ms=$(ms "$windows_at")

  # The page settles (what the portal says meanwhile waits in the pipe, which holds far more
  # than a page's requests).
  sleep "$settle"
  # The browser and its descendants.
  tree=$(process_tree $browser)
  total=0 private=0 count=0 resident=0
  for p in $tree; do
    read -r pss own rss < <(awk '/^Pss:/ { pss = $2 } /^Private_(Clean|Dirty):/ { own += $2 } /^Rss:/ { rss = $2 }
                             END { if (pss != "") print pss, own + 0, rss + 0 }' "/proc/$p/smaps_rollup" 2>/dev/null) || true
    [ -n "${pss:-}" ] || continue
    total=$((total + pss)) private=$((private + own)) count=$((count + 1)) resident=$((resident + rss))
    echo "    $(cat "/proc/$p/comm" 2>/dev/null) ($p): PSS $pss kB, private $own kB" >&2
    pss=""
  done
  echo "result $startup_ms $request_ms $total $private $count $cpu_ms $windows_ms $resident $instructions"
  exit 0
fi

runs=5 settle=2 timeout="" program="" bare="" cpus="" sandbox_cost=0 window_counts=""
open_with=window.open only="" count_with=time profiles=""
builds=()
declare -A build_path
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --build) builds+=("${2%%=*}") build_path[${2%%=*}]=${2#*=}; shift 2 ;;
    --bare) bare=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --sandbox-cost) sandbox_cost=1; shift ;;
    --instructions) count_with=callgrind; shift ;;
    --profiles) profiles=$2; shift 2 ;;
    # The scaling benchmark (bench/window_scaling.sh): the page opens this many windows.
    --windows) window_counts=$2; shift 2 ;;
    # How the program's page opens them: "window.open" or "links" (clicks on marked links).
    --open-with) open_with=$2; shift 2 ;;
    # Only these of the browsers (names as in the report, separated by commas).
    --only) only=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$runs" in ''|*[!0-9]*|0) echo "-n wants a positive whole number, not \"$runs\"" >&2; exit 2 ;; esac
for n in ${window_counts//,/ }; do
  case "$n" in ''|*[!0-9]*|0) echo "--windows wants positive whole numbers, not \"$n\"" >&2; exit 2 ;; esac
done
case "$open_with" in window.open|links) ;; *) echo "--open-with wants window.open or links" >&2; exit 2 ;; esac
[ -z "$cpus" ] || command -v taskset >/dev/null || { echo "--cpus needs taskset" >&2; exit 1; }
# The browser's own process under callgrind, which runs it some fifty times slower: the
# prefix goes right before the browser, past any wrapper, since callgrind counts only the
# process it starts.
counter=()
if [ "$count_with" = callgrind ]; then
  if ! command -v valgrind >/dev/null || ! command -v callgrind_control >/dev/null; then
    echo "--instructions needs valgrind (apt-get install valgrind)" >&2
    exit 1
  fi
  [ -z "$window_counts" ] || { echo "--instructions does not go with --windows" >&2; exit 2; }
  counter=(valgrind -q --tool=callgrind --dump-line=no)
fi
if [ -n "$profiles" ]; then
  [ "$count_with" = callgrind ] || { echo "--profiles goes with --instructions" >&2; exit 2; }
  mkdir -p "$profiles"
  profiles=$(realpath "$profiles")
fi
if [ -z "$timeout" ]; then
  timeout=60
  [ "$count_with" = time ] || timeout=900
fi

# The most recently built of the executables named.
newest() {
  local found="" file
  for file in "$@"; do
    if [ -x "$file" ] && { [ -z "$found" ] || [ "$file" -nt "$found" ]; }; then found=$file; fi
  done
  echo "$found"
}
# Without --program, the release build of scripts/build.sh, else the most recently built
# program of any build folder (whose build type the report names); the bare window of the
# same build folder, else the most recently built one.
if [ -z "$program" ]; then
  if [ -x "$root/build/release/client/src/velmora" ]; then
    program=$root/build/release/client/src/velmora
  else
    program=$(newest "$root"/build/*/client/src/velmora)
  fi
fi
if [ -z "$bare" ]; then
  if [ -n "$program" ] && [ -x "$(dirname "$program")/../../bench/bare_window" ]; then
    bare=$(realpath "$(dirname "$program")/../../bench/bare_window")
  else
    bare=$(newest "$root"/build/*/bench/bare_window)
  fi
fi
# The build type of the build folder that holds a binary, the given number of folders up.
build_type() {
  local cache type
  cache="$(dirname "$1")/$2/CMakeCache.txt"
  [ -f "$cache" ] || { echo unknown; return; }
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
  # An empty cache entry is the top-level default.
  echo "${type:-RelWithDebInfo}"
}
for tool in unshare ip xvfb-run openbox dbus-run-session python3; do
  command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

# "median [first quartile-third quartile]" of the numbers on standard input, or the median
# alone with "median" as the argument.
stats() {
  sort -n | awk -v only="${1:-}" '
    function at(q,   i, f) { i = 1 + (NR - 1) * q; f = int(i); return f >= NR ? v[NR] : v[f] + (i - f) * (v[f + 1] - v[f]) }
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "-"; exit }
      if (only == "median") printf "%g\n", at(0.5)
      else printf "%g [%g-%g]\n", at(0.5), at(0.25), at(0.75)
    }'
}
mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }'; }
millions() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }
mib_stats() { stats | awk '{ gsub(/[\[\]-]/, " "); if ($1 == "") print "-"; else if (NF == 1) printf "%.1f\n", $1 / 1024; else printf "%.1f [%.1f-%.1f]\n", $1 / 1024, $2 / 1024, $3 / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2fx", a / b }'; }
# "median [quartiles]" of the ratios a/b within each round that both ran in. Arguments: the
# values of a and their rounds, the values of b and their rounds. A round's ratio is read
# against the same load and the same sharing of the engine's libraries with whatever else ran
# on the machine then, which the medians of the whole runs are not.
paired_ratio() {
  awk 'NR == FNR { a[$1] = $2; next } ($1 in a) && $2 != 0 { print a[$1] / $2 }' \
      <(paste <(printf '%s' "$2") <(printf '%s' "$1")) <(paste <(printf '%s' "$4") <(printf '%s' "$3")) |
    stats | awk '{ gsub(/[\[\]-]/, " "); if ($1 == "") print "-"; else if (NF == 1) printf "%.2fx\n", $1
                   else printf "%.2fx [%.2f-%.2f]\n", $1, $2, $3 }'
}

# What runs: entries "browser:windows", the browsers each a name and its command line (for
# the report). In the scaling benchmark every browser runs with no window opened and with
# each count asked for, so that the cost of a window is what it adds.
url="http://localhost:8001/pc.php"
# The size of the program's main window, from its configuration.
main_size=$(python3 -c '
import json, sys
main = next(w for w in json.load(open(sys.argv[1]))["app"]["windows"] if w["label"] == "main")
print("%dx%d" % (main.get("width", 800), main.get("height", 600)))' "$root/client/config/app.json")
browsers=()
declare -A command_of
# Both sides of the sandbox comparison start through the same mount namespace wrapper; one
# of them hides bubblewrap in it, which the program finds out and runs without the sandbox.
# shellcheck disable=SC2016 # the script is the inner shell's
in_mount_ns=(unshare -m -- sh -c 'hide=$1; shift; [ -z "$hide" ] || mount --bind /dev/null "$hide"; exec "$@"' sh)
if [ "$sandbox_cost" = 1 ] && [ -x "$program" ]; then
  unshare -m true 2>/dev/null || { echo "--sandbox-cost needs mount namespaces (root)" >&2; exit 1; }
  browsers+=(sandboxed unsandboxed)
  command_of[sandboxed]="$program (build type: $(build_type "$program" ../..)), web sandbox on"
  command_of[unsandboxed]="$program with /usr/bin/bwrap hidden: web sandbox off"
elif [ -n "$program" ] && [ -x "$program" ]; then
  # The program opens the portal by itself; it takes no address.
  browsers+=(velmora) command_of[velmora]="$program (build type: $(build_type "$program" ../..))"
elif [ -n "$program" ]; then
  echo "velmora: $program is no executable: skipped"
else
  echo "velmora: not built (no build/*/client/src/velmora; pass --program PATH): skipped"
fi
for name in "${builds[@]}"; do
  path=${build_path[$name]}
  case "$name" in velmora|sandboxed|unsandboxed|bare|bare-as-prog|surf|''|*[!a-z0-9_-]*)
    echo "--build wants NAME=PATH with a name of letters, digits, - and _ of its own, not \"$name\"" >&2; exit 2 ;;
  esac
  [ -x "$path" ] || { echo "$name: $path is no executable" >&2; exit 2; }
  [ "$sandbox_cost" = 0 ] || { echo "--build does not go with --sandbox-cost" >&2; exit 2; }
  browsers+=("$name") command_of[$name]="$path (build type: $(build_type "$path" ../..))"
done
if [ "$sandbox_cost" = 0 ]; then
  if [ -n "$bare" ] && [ -x "$bare" ]; then
    browsers+=(bare bare-as-prog)
    command_of[bare]="$bare (build type: $(build_type "$bare" ..)), the engine's defaults"
    command_of[bare-as-prog]="$bare --sandbox --size $main_size: the sandbox and window size of the program"
  else
    echo "bare window: not built (no build/*/bench/bare_window; pass --bare PATH): skipped"
  fi
fi
if [ "$sandbox_cost" = 1 ] || [ -n "$window_counts" ]; then
  :
elif command -v surf >/dev/null; then
  browsers+=(surf) command_of[surf]="surf $url"
else
  echo "surf: not installed (apt-get install surf): skipped"
fi
if [ -n "$only" ]; then
  kept=()
  for b in "${browsers[@]}"; do [[ ",$only," != *",$b,"* ]] || kept+=("$b"); done
  browsers=("${kept[@]}")
fi
[ ${#browsers[@]} -gt 0 ] || { echo "no browser to run" >&2; exit 1; }
entries=()
for b in "${browsers[@]}"; do
  entries+=("$b:0")
  for n in ${window_counts//,/ }; do entries+=("$b:$n"); done
done

echo "machine: $(nproc) x $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
if [ "$count_with" = callgrind ]; then
  echo "runs: $runs each, taking turns; the browser's own process under callgrind${cpus:+; pinned to processors $cpus}"
else
  echo "runs: $runs each, taking turns; PSS read ${settle}s after the load${cpus:+; pinned to processors $cpus}"
fi
[ -z "$window_counts" ] || echo "the program's page opens its windows with: $open_with"
echo "load average at the start: $(cut -d" " -f1-3 /proc/loadavg)"
for b in "${browsers[@]}"; do echo "$b: ${command_of[$b]}"; done

scratch=$(mktemp -d /tmp/startup-bench-run.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
err="$scratch/err"
# The scaling benchmark's portal: the demo's pages, with a start page that opens the windows
# from its load listener once the program's page scripts are in place (which the program runs
# when the page has loaded): window.open as the program replaces it, or clicks on links marked
# for the client; with the browser's own window.open at once when the address asks for it.
window_pages() {
  local dir="$scratch/pages-$1"
  [ -d "$dir" ] && { echo "$dir"; return; }
  cp -r "$root/demo/portal/www" "$dir"
  local links="" i
  for i in $(seq 1 "$1"); do links+="<a href=\"/window.php?i=$i\" data-open=\"velmora_app\" data-width=\"400\" data-height=\"300\">$i</a> "; done
  cat >"$dir/pc.php" <<PAGE
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>windows</title><script src="/load_beacon.js"></script></head>
<body><p>This page opens $1 windows.</p><p>$links</p>
<script>
'use strict';
const own = window.open;
const byLinks = '$open_with' === 'links';
function openAll() {
  if (byLinks && !location.search.includes('native')) {
    for (const link of document.querySelectorAll('a[data-open]')) link.click();
    return;
  }
  for (let i = 1; i <= $1; i++) window.open('/window.php?i=' + i, 'w' + i, 'width=400,height=300');
}
const ready = () => byLinks ? typeof handleVelmoraLink === 'function' : window.open !== own;
window.addEventListener('load', () => {
  if (location.search.includes('native')) return openAll();
  const since = Date.now();
  (function wait() {
    if (ready() || Date.now() - since > 10000) setTimeout(openAll, 0); else setTimeout(wait, 10);
  })();
});
</script></body></html>
PAGE
  cat >"$dir/window.php" <<'PAGE'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>window</title></head><body><p>A window of the page.</p>
<script>
'use strict';
window.addEventListener('load', () => { fetch('/window-loaded.txt?at=' + Date.now(), { cache: 'no-store' }).catch(() => {}); });
</script></body></html>
PAGE
  echo "window" >"$dir/window-loaded.txt"
  echo "$dir"
}

declare -A times requests pss private resident cpu windows_ms instructions ok_runs rounds
for e in "${entries[@]}"; do ok_runs[$e]=0; done
loads=""
# One run: a namespace and a display of its own. The browsers take turns, so that a change
# in the machine's load or in what else maps the same libraries (which moves PSS) falls on
# all alike.
for i in $(seq 1 "$runs"); do
  for e in "${entries[@]}"; do
    b=${e%:*} count=${e#*:}
    address=$url pages=""
    if [ -n "$window_counts" ]; then
      pages=$(window_pages "$count") address="$url?native=1"
    fi
    case $b in
      velmora) cmd=("${counter[@]}" "$program") ;;
      sandboxed) cmd=("${in_mount_ns[@]}" "" "${counter[@]}" "$program") ;;
      unsandboxed) cmd=("${in_mount_ns[@]}" /usr/bin/bwrap "${counter[@]}" "$program") ;;
      bare) cmd=("${counter[@]}" "$bare" "$address") ;;
      bare-as-prog) cmd=("${counter[@]}" "$bare" --sandbox --size "$main_size" "$address") ;;
      surf) cmd=("${counter[@]}" surf "$address") ;;
      *) cmd=("${counter[@]}" "${build_path[$b]}") ;;
    esac
    pin=()
    [ -z "$cpus" ] || pin=(taskset -c "$cpus")
    loads+="$(cut -d" " -f1 /proc/loadavg)"$'\n'
    profile=""
    [ -z "$profiles" ] || profile="$profiles/$b.$i.callgrind"
    out=$(STARTUP_PROFILE=$profile "${pin[@]}" unshare -n -- "$root/scripts/with-display.sh" "$self" --inner "$settle" "$timeout" \
            "$pages" "$count" "$count_with" "${cmd[@]}" 2>"$err") || true
    line=$(grep '^result ' <<<"$out" || true)
    if [ -z "$line" ]; then
      echo "  $e run $i failed:" >&2
      sed 's/^/    /' "$err" >&2
      continue
    fi
    read -r _ ms asked kb own procs cpu_ms all_ms rss counted <<<"$line"
    if [ "$count_with" = callgrind ]; then
      echo "  $e run $i: $(millions "$counted") M instructions to the load (under callgrind: start-up $ms ms)"
    else
      echo "  $e run $i: start-up $ms ms (page asked for at $asked ms, CPU $cpu_ms ms)$([ "$count" = 0 ] || echo ", $count windows at $all_ms ms"), PSS $(mib "$kb") MiB (private $(mib "$own") MiB, RSS $(mib "$rss") MiB) in $procs processes"
    fi
    if [ "$i" = "$runs" ]; then grep '^    ' "$err" || true; fi
    times[$e]+="$ms"$'\n' requests[$e]+="$asked"$'\n' pss[$e]+="$kb"$'\n' private[$e]+="$own"$'\n'
    cpu[$e]+="$cpu_ms"$'\n' windows_ms[$e]+="$((all_ms - ms))"$'\n' resident[$e]+="$rss"$'\n'
    instructions[$e]+="$counted"$'\n' rounds[$e]+="$i"$'\n'
    ok_runs[$e]=$((ok_runs[$e] + 1))
  done
done
echo "load average (1 min) during the runs: $(printf '%s' "$loads" | stats); at the end: $(cut -d" " -f1-3 /proc/loadavg)"

med() { printf '%s' "$1" | stats median; }
if [ "$count_with" = callgrind ]; then
  # Times and memory under callgrind are callgrind's: only the counts are shown.
  echo
  echo "instructions of the browser's own process up to the load, in millions: medians [quartiles]"
  for b in "${browsers[@]}"; do
    printf '%-13s %28s %8s\n' "$b" "$(printf '%s' "${instructions[$b:0]:-}" |
      awk '{ printf "%.1f\n", $1 / 1e6 }' | stats)" "${ok_runs[$b:0]}/$runs"
  done
  for first in "${browsers[@]}"; do
    [ "$first" = "${browsers[0]}" ] || [ -n "${build_path[$first]:-}" ] || continue
    [ ${#browsers[@]} -gt 1 ] || continue
    echo
    echo "ratios of the instructions, $first to each: of the medians; within each round"
    for b in "${browsers[@]}"; do
      [ "$b" != "$first" ] || continue
      printf '%-13s %10s %24s\n' "$b" \
        "$(ratio "$(med "${instructions[$first:0]:-}")" "$(med "${instructions[$b:0]:-}")")" \
        "$(paired_ratio "${instructions[$first:0]:-}" "${rounds[$first:0]:-}" \
                        "${instructions[$b:0]:-}" "${rounds[$b:0]:-}")"
    done
  done
elif [ -z "$window_counts" ]; then
  echo
  echo "medians [quartiles]: start-up to the finished load; the page request; the browser process's CPU"
  echo "time to the load; PSS, private memory and RSS of the tree"
  printf '%-13s %20s %18s %18s %20s %20s %20s %8s\n' "" "start-up ms" "request ms" "CPU ms" "PSS MiB" \
    "private MiB" "RSS MiB" "runs ok"
  for b in "${browsers[@]}"; do
    e="$b:0"
    printf '%-13s %20s %18s %18s %20s %20s %20s %8s\n' "$b" "$(printf '%s' "${times[$e]:-}" | stats)" \
      "$(printf '%s' "${requests[$e]:-}" | stats)" "$(printf '%s' "${cpu[$e]:-}" | stats)" \
      "$(printf '%s' "${pss[$e]:-}" | mib_stats)" "$(printf '%s' "${private[$e]:-}" | mib_stats)" \
      "$(printf '%s' "${resident[$e]:-}" | mib_stats)" "${ok_runs[$e]}/$runs"
  done
  # The ratios of each build of the program (the first browser and those of --build) to the
  # others.
  for first in "${browsers[@]}"; do
    [ "$first" = "${browsers[0]}" ] || [ -n "${build_path[$first]:-}" ] || continue
    [ ${#browsers[@]} -gt 1 ] || continue
    echo
    echo "ratios of the medians, $first to each"
    printf '%-13s %12s %12s %12s %12s %12s\n' "" "start-up" "CPU" "PSS" "private" "RSS"
    for b in "${browsers[@]}"; do
      [ "$b" != "$first" ] || continue
      printf '%-13s %12s %12s %12s %12s %12s\n' "$b" \
        "$(ratio "$(med "${times[$first:0]:-}")" "$(med "${times[$b:0]:-}")")" \
        "$(ratio "$(med "${cpu[$first:0]:-}")" "$(med "${cpu[$b:0]:-}")")" \
        "$(ratio "$(med "${pss[$first:0]:-}")" "$(med "${pss[$b:0]:-}")")" \
        "$(ratio "$(med "${private[$first:0]:-}")" "$(med "${private[$b:0]:-}")")" \
        "$(ratio "$(med "${resident[$first:0]:-}")" "$(med "${resident[$b:0]:-}")")"
    done
    echo
    echo "ratios within each round, $first to each: medians [quartiles] of the rounds' ratios"
    printf '%-13s %18s %18s %18s %18s %18s\n' "" "start-up" "CPU" "PSS" "private" "RSS"
    for b in "${browsers[@]}"; do
      [ "$b" != "$first" ] || continue
      ra=${rounds[$first:0]:-} rb=${rounds[$b:0]:-}
      printf '%-13s %18s %18s %18s %18s %18s\n' "$b" \
        "$(paired_ratio "${times[$first:0]:-}" "$ra" "${times[$b:0]:-}" "$rb")" \
        "$(paired_ratio "${cpu[$first:0]:-}" "$ra" "${cpu[$b:0]:-}" "$rb")" \
        "$(paired_ratio "${pss[$first:0]:-}" "$ra" "${pss[$b:0]:-}" "$rb")" \
        "$(paired_ratio "${private[$first:0]:-}" "$ra" "${private[$b:0]:-}" "$rb")" \
        "$(paired_ratio "${resident[$first:0]:-}" "$ra" "${resident[$b:0]:-}" "$rb")"
    done
  done
else
  echo
  echo "medians [quartiles]: the time from the start page's load to the last window's load; PSS of"
  echo "the tree; per window, the time, the PSS and the RSS (MiB) that the windows add to the run"
  echo "without any"
  printf '%-13s %7s %20s %20s %14s %14s %14s %8s\n' "" "windows" "windows ms" "PSS MiB" "ms a window" \
    "PSS a window" "RSS a window" "runs ok"
  for b in "${browsers[@]}"; do
    base_pss=$(med "${pss[$b:0]:-}") base_rss=$(med "${resident[$b:0]:-}")
    printf '%-13s %7s %20s %20s %14s %14s %14s %8s\n' "$b" 0 - "$(printf '%s' "${pss[$b:0]:-}" | mib_stats)" \
      - - - "${ok_runs[$b:0]}/$runs"
    for n in ${window_counts//,/ }; do
      e="$b:$n"
      printf '%-13s %7s %20s %20s %14s %14s %14s %8s\n' "$b" "$n" "$(printf '%s' "${windows_ms[$e]:-}" | stats)" \
        "$(printf '%s' "${pss[$e]:-}" | mib_stats)" \
        "$(awk -v t="$(med "${windows_ms[$e]:-}")" -v n="$n" 'BEGIN { if (t == "-") print "-"; else printf "%.0f", t / n }')" \
        "$(awk -v a="$(med "${pss[$e]:-}")" -v z="$base_pss" -v n="$n" 'BEGIN { if (a == "-" || z == "-") print "-"; else printf "%.1f", (a - z) / n / 1024 }')" \
        "$(awk -v a="$(med "${resident[$e]:-}")" -v z="$base_rss" -v n="$n" 'BEGIN { if (a == "-" || z == "-") print "-"; else printf "%.1f", (a - z) / n / 1024 }')" \
        "${ok_runs[$e]}/$runs"
    done
  done
fi
for e in "${entries[@]}"; do [ "${ok_runs[$e]}" -gt 0 ] || exit 1; done
