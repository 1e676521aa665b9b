#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check, one step after another; the first
# step that fails ends the run:
#   format    the house format of every source, without a build
#   build     every target with the shipped build's flags (Release), each warning of the
#             project's own code an error
#   lint      shellcheck over every script, and clang-tidy over the sources that the change
#             touches (those since the merge base with main, or the last commit's on main)
#   tests     unit and conformance tests, engine tests under virtual displays, end-to-end and
#             soak tests of the built program against loopback servers
#   package   the Debian package made from that build, installed, started from its desktop
#             entry and purged again
#   address   the unit tests and the channel's engine tests under AddressSanitizer and
#             UndefinedBehaviorSanitizer
#   thread    the tests of code that runs threads of its own under ThreadSanitizer
#   fuzz      every fuzz target from its seeds for 30 s
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

step() {
  local name=$1 begun=$SECONDS
  shift
  echo "==== $name"
  "$@"
  echo "==== $name: passed in $((SECONDS - begun)) s"
}

tests() {
  # Tests that share nothing run side by side; each engine test has its own display.
  (cd build/test && ctest --output-on-failure --timeout 900 -j "$(nproc)")
}

bash scripts/deps.sh
step format bash scripts/format_check.sh
step build env BUILD_TYPE=Release BUILD_OPTIONS=-DVELMORA_WERROR=ON bash scripts/build.sh build/test
step lint bash scripts/lint.sh build/test --changed
step tests tests
# The tested program itself goes into the package, so nothing is built twice.
step package bash scripts/package.sh --check --build-dir build/test
step address bash scripts/sanitize.sh -L 'unit|channel'
step thread bash scripts/sanitize.sh --thread -L tsan
step fuzz bash scripts/fuzz.sh
echo "all checks passed in $((SECONDS - started)) s"
