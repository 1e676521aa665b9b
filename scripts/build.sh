#!/usr/bin/env bash
# Configures and builds the client in build/release (or the folder given as $1): every target,
# or only the targets named after the folder (and what they need). build/release is the
# shipped build (Release flags: the demo and the benchmarks run it); any other folder gets a
# build with debug information, as the tests use. BUILD_TYPE names another build type.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
type=RelWithDebInfo
[ "$dir" != build/release ] || type=Release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-$type}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
