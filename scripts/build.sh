#!/usr/bin/env bash
# Configures and builds the client in build/release (or the folder given as $1): every target,
# or only the targets named after the folder (and what they need). build/release is the
# shipped build (Release flags: the demo and the benchmarks run it); any other folder gets a
# build with debug information, as the tests use. BUILD_TYPE names another build type, and
# BUILD_OPTIONS adds CMake options to the configure step, for example
# BUILD_OPTIONS=-DVELMORA_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
type=RelWithDebInfo
[ "$dir" != build/release ] || type=Release
# shellcheck disable=SC2086 # the options are words of their own
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-$type}" ${BUILD_OPTIONS:-} >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
