#!/bin/bash
# Verifies one 256 MiB package with the updater and with `minisign -V` in the same run, then
# measures the peak memory of downloading it from a loopback HTTPS server.
#   bench/verify_vs_minisign.sh [BUILD_DIR]      (default build/bench; updater_bench must be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
bench=$build/bench/updater_bench
[ -x "$bench" ] || { echo "build updater_bench first: $bench" >&2; exit 1; }
work=$(mktemp -d)
server_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$server_pid" ]; then wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((256 << 20)) /dev/urandom > "$work/package.bin"
minisign -G -W -f -p "$work/key.pub" -s "$work/key" > /dev/null
minisign -S -s "$work/key" -m "$work/package.bin" -x "$work/package.minisig" > /dev/null
minisign -S -l -s "$work/key" -m "$work/package.bin" -x "$work/package.legacy" > /dev/null

# Wall time and peak memory of one child, measured the same way for every command.
measure() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.perf_counter()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
took = time.perf_counter() - start
rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"  {took:.3f} s, peak RSS {rss:.1f} MiB: {' '.join(sys.argv[1:3])} ...")
PY
}

echo "== 256 MiB package, prehashed signature"
for _ in 1 2 3; do measure minisign -V -q -p "$work/key.pub" -m "$work/package.bin" -x "$work/package.minisig"; done
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 \
  --file "$work/package.bin" --pubkey "$work/key.pub" --signature "$work/package.minisig" \
  --legacy-signature "$work/package.legacy"
echo "== 256 MiB package, legacy signature with minisign"
measure minisign -V -q -p "$work/key.pub" -m "$work/package.bin" -x "$work/package.legacy"

echo "== peak memory of a 256 MiB verified download from 127.0.0.1"
mkdir -p "$work/tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/tls/ca.key" \
  -out "$work/tls/ca.pem" -days 1 -subj "/CN=bench authority" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/tls/server.key" \
  -out "$work/tls/server.csr" -subj /CN=127.0.0.1 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > "$work/tls/ext"
openssl x509 -req -in "$work/tls/server.csr" -CA "$work/tls/ca.pem" -CAkey "$work/tls/ca.key" \
  -CAcreateserial -out "$work/tls/server.pem" -days 1 -extfile "$work/tls/ext" 2>/dev/null
printf '{"/package.bin": {"body_file": "%s"}}' "$work/package.bin" > "$work/routes.json"
mkfifo "$work/port" "$work/in"
exec 3<>"$work/in"  # the server ends when this, its standard input, closes
python3 "$root/tests/support/route_server.py" --cert "$work/tls/server.pem" \
  --key "$work/tls/server.key" --routes "$work/routes.json" --log "$work/requests.log" \
  < "$work/in" > "$work/port" 3>&- &
server_pid=$!
read -r port < "$work/port"
"$bench" --download "https://127.0.0.1:$port/package.bin" --ca "$work/tls/ca.pem" \
  --pubkey "$work/key.pub" --signature "$work/package.minisig"
