#!/usr/bin/env bash
# The channel beside its floor: the program's page calls (channel_bench: page API, bridge, glue,
# gate, router) and the same calls over a bare script-message handler (channel_floor), in turns,
# on a display of their own. Per call: the wall time of an awaited call, the web process's CPU
# time, and with --callgrind the instructions of the native side (valgrind's callgrind, counted
# only over the measured calls: a figure that does not move with the machine's load). With
# --rate R, calls are sent at R a second without waiting, and the answered share is shown.
#
# usage: bench/channel.sh [-n ROUNDS] [--calls N] [--rate R] [--callgrind] [--build DIR]
set -euo pipefail
root=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
build="$root/build/release" rounds=5 calls=2000 rate=0 callgrind=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) rounds=$2; shift 2 ;;
    --calls) calls=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    --build) build=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [-n ROUNDS] [--calls N] [--rate R] [--callgrind] [--build DIR]" >&2; exit 2 ;;
  esac
done
for b in channel_bench channel_floor; do
  [ -x "$build/bench/$b" ] || { echo "no $build/bench/$b: build it first" >&2; exit 2; }
done
if [ $callgrind = 1 ] && ! command -v valgrind >/dev/null; then
  echo "--callgrind needs valgrind (apt-get install valgrind)" >&2; exit 2
fi

work=$(mktemp -d /tmp/channel-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
declare -A lines
for i in $(seq 1 "$rounds"); do
  for b in channel_bench channel_floor; do
    out="$work/$b.$i"
    cmd=("$build/bench/$b" --calls "$calls" --rate "$rate")
    if [ $callgrind = 1 ]; then
      cmd=(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out.cg" "${cmd[@]}")
    fi
    "$root/scripts/with-display.sh" --no-tray "${cmd[@]}" >"$out" 2>"$out.err" ||
      { echo "$b failed:" >&2; tail -5 "$out.err" >&2; exit 1; }
    line=$(grep '^calls ' "$out")
    if [ $callgrind = 1 ]; then
      ir=$(awk '/^totals:/ { print $2; exit }' "$out.cg")
      n=$(awk '{ print $2 }' <<<"$line")
      line+=" instructions_per_call $(awk -v a="$ir" -v b="$n" 'BEGIN { printf "%.0f", a / b }')"
    fi
    echo "$b round $i: $line"
    lines[$b]+="$line"$'\n'
  done
done

# Median and quartiles of one field (its name) over the rounds of one program.
stats() {
  printf '%s' "${lines[$1]}" | awk -v key="$2" '{ for (i = 1; i < NF; i++) if ($i == key) print $(i + 1) }' |
    sort -g | awk '{ v[n++] = $1 }
      END { if (!n) { print "-"; exit }
            printf "%.2f [%.2f-%.2f]", v[int((n - 1) / 2)], v[int((n - 1) / 4)], v[int(3 * (n - 1) / 4)] }'
}
median() { stats "$1" "$2" | awk '{ print $1 }'; }
fields=(us_per_call web_cpu_us_per_call answered)
[ $callgrind = 0 ] || fields+=(instructions_per_call)
echo
printf '%-24s %-26s %-26s %s\n' "per call, $rounds rounds" channel_bench channel_floor "ratio of medians"
for f in "${fields[@]}"; do
  a=$(median channel_bench "$f") b=$(median channel_floor "$f")
  printf '%-24s %-26s %-26s %s\n' "$f" "$(stats channel_bench "$f")" "$(stats channel_floor "$f")" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN { if (b + 0 == 0) print "-"; else printf "%.2f", a / b }')"
done
