#!/usr/bin/env bash
# The loader's symbol searches when the program's module is loaded as the front loads it (every
# symbol bound at once, in a lookup scope of its own): for each library, how many bindings end
# in it, its place in the module's search list, and the steps that those searches take to get
# there (bindings times place), the figure that the order of the module's needed list
# (client/src/CMakeLists.txt) is chosen by. With --against, the bindings of another build of
# the module are compared with this one's: an order that moves a symbol to another library
# changes what the program runs, and fails the comparison.
#
# usage: bench/lookup_order.sh [--top N] [--against OTHER_MODULE] [MODULE]
#
# The module is loaded by python3's ctypes, whose own libraries stand first in the search as
# the front's do (the front has only the C library): the steps are the front's within a few.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
module="" against="" top=25
while [ $# -gt 0 ]; do
  case "$1" in
    --top) top=$2; shift 2 ;;
    --against) against=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown argument: $1" >&2; exit 2 ;;
    *) module=$1; shift ;;
  esac
done
case "$top" in ''|*[!0-9]*) echo "--top wants a whole number, not \"$top\"" >&2; exit 2 ;; esac
[ -n "$module" ] || module=$root/build/release/client/lib/velmora/velmora-program.so
for m in "$module" ${against:+"$against"}; do
  [ -f "$m" ] || { echo "no module at $m (build it: scripts/build.sh build/release velmora)" >&2; exit 1; }
done

scratch=$(mktemp -d /tmp/lookup-order.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# Loads a module with the loader's report of its scopes and bindings in $scratch/<name>.*.
trace() {
  LD_DEBUG=scopes,bindings LD_DEBUG_OUTPUT="$scratch/$1" \
    python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1], mode=ctypes.RTLD_LOCAL)' "$2"
}
trace this "$(realpath "$module")"
[ -z "$against" ] || trace other "$(realpath "$against")"

python3 - "$scratch" "$(realpath "$module")" "$top" "${against:+$(realpath "$against")}" <<'EOF'
import glob, re, sys
from collections import Counter

scratch, module, top, other = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
binding = re.compile(r"binding file (\S+) \[\d+\] to (\S+) \[\d+\]: \S+ symbol `([^']+)'")

def read(name, path):
    """The global scope, the module's search list and its bindings: (referrer, symbol) ->
    library, from the log of the process that loaded the module (others may log too)."""
    for log in glob.glob(f"{scratch}/{name}.*"):
        lines = open(log, errors="replace").read().splitlines()
        scopes = [i for i, line in enumerate(lines) if f"scope 1: {path} " in line + " "]
        if not scopes:
            continue
        first = scopes[0]
        loaded = lines[first - 1].split("scope 0: ", 1)[1].split()
        search = lines[first].split("scope 1: ", 1)[1].split()
        bound = {}
        for line in lines:
            m = binding.search(line)
            if m:
                referrer, library, symbol = (x.replace(path, "MODULE") for x in m.groups())
                bound[(referrer, symbol)] = library
        return loaded, search, bound
    sys.exit(f"the loader did not report loading {path}")

loaded, search, bound = read("this", module)
place = {lib: i + 1 for i, lib in enumerate(search)}
place.update({lib: 0 for lib in loaded})
counts = Counter(bound.values())
rows = sorted(((n * place.get(lib, 0), n, place.get(lib, 0), lib) for lib, n in counts.items()),
              reverse=True)
print(f"module: {module}")
print(f"bindings: {len(bound)}; steps through the module's search list: {sum(r[0] for r in rows)}")
print(f"{'steps':>9} {'bindings':>9} {'place':>6}  library (place 0: found before the module's list)")
for steps, n, at, lib in rows[:top]:
    print(f"{steps:9d} {n:9d} {at:6d}  {lib}")

if other:
    _, _, bound_other = read("other", other)
    moved = sorted(k for k in bound.keys() | bound_other.keys() if bound.get(k) != bound_other.get(k))
    print(f"\nagainst {other}: {len(moved)} of {len(bound)} bindings differ")
    for referrer, symbol in moved[:20]:
        print(f"  {symbol} in {referrer}: {bound.get((referrer, symbol))} here, "
              f"{bound_other.get((referrer, symbol))} there")
    sys.exit(1 if moved else 0)
EOF
