#!/usr/bin/env bash
# Checks that the project's C++ sources are in the house format (clang-format 14 with the
# repository's .clang-format), without a configured build: it lists what it checks from git, the
# tracked files and the untracked ones git does not ignore. Exits non-zero and names each
# file and line that is off; `cmake --build <dir> --target format` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "format check: clang-format 14 is not installed (scripts/deps.sh installs it)" >&2
  exit 2
fi
git ls-files -z --cached --others --exclude-standard -- \
  'base/*.cpp' 'base/*.h' 'shell/*.cpp' 'shell/*.h' 'client/*.cpp' 'client/*.h' \
  'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h' |
  xargs -0 -r -n 50 -P "$(nproc)" "$format" --dry-run --Werror
