#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo deployment's portal and update server on
# loopback, and runs the client on it. Without a display it runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Only the program: the tests and benchmarks are built by scripts/test.sh.
bash scripts/build.sh build/release velmora

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
python3 demo/portal/server.py 8001 & pids+=($!)
python3 demo/update_server/update_server.py --out build/demo-update & pids+=($!)

client=build/release/client/src/velmora
if [ -n "${DISPLAY:-}" ]; then
  "$client"
else
  echo "no DISPLAY: running the client under a virtual display (xvfb-run, openbox)"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    sh -c 'openbox >/dev/null 2>&1 & exec "$0"' "$client"
fi
