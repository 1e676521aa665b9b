#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, conformance tests,
# engine tests under virtual displays and end-to-end tests against loopback servers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build/test
cd build/test
# Tests that share nothing run side by side; each engine test has its own display.
ctest --output-on-failure --timeout 900 -j "$(nproc)"
