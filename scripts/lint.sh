#!/usr/bin/env bash
# Runs clang-tidy (the repository's .clang-tidy) over the project's C++ sources in a built
# folder, as many at once as there are cores to run on (LINT_JOBS sets it):
#
#   scripts/lint.sh BUILD_DIR               every source the build compiles
#   scripts/lint.sh BUILD_DIR --changed REV only the sources changed since REV (and uncommitted)
#
# It reads the folder's compile_commands.json and the headers the build generates, so the
# folder must have been built. Fails when clang-tidy fails on a file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:?usage: scripts/lint.sh BUILD_DIR [--changed REV]}
shift
jobs=${LINT_JOBS:-$(nproc)}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
run=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)

# The project's own sources, not what the build generates; the fuzz targets have compile
# commands only in a fuzz build, where they are linted too.
folders="base|shell|client|tools|tests|bench|fuzz"
patterns=("^$root/($folders)/.*\\.cpp\$")
if [ "${1:-}" = --changed ]; then
  rev=${2:?--changed takes a revision}
  mapfile -t changed < <(git diff --name-only "$rev" -- '*.cpp'
                         git ls-files --others --exclude-standard -- '*.cpp')
  patterns=()
  for file in "${changed[@]}"; do
    [[ $file =~ ^($folders)/ ]] && patterns+=("^$root/${file//./\\.}\$")
  done
  if [ ${#patterns[@]} -eq 0 ]; then
    echo "lint: no source changed since $rev"
    exit 0
  fi
fi
"$run" -clang-tidy-binary "$tidy" -p "$(cd "$dir" && pwd)" -quiet -j "$jobs" "${patterns[@]}"
