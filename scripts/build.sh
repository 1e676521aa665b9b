#!/usr/bin/env bash
# Configures and builds the client in build/release (or the folder given as $1): every target,
# or only the targets named after the folder (and what they need).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
