#!/usr/bin/env bash
# Lints the project: shellcheck over every shell script of the repository (the repository's
# .shellcheckrc), then clang-tidy (its .clang-tidy) over the project's C++ sources in a built
# folder, as many at once as there are cores to run on (LINT_JOBS sets it):
#
#   scripts/lint.sh BUILD_DIR               every source the build compiles
#   scripts/lint.sh BUILD_DIR --changed REV the sources changed since REV (and uncommitted)
#   scripts/lint.sh BUILD_DIR --changed     the sources changed since the merge base with main;
#                                           on main itself, those of the last commit (CI)
#
# A header is linted as part of a source that includes it: a changed header, through the first
# source that the build compiled with it. clang-tidy reads the folder's compile_commands.json
# and the headers the build generates, so the folder must have been built. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:?usage: scripts/lint.sh BUILD_DIR [--changed [REV]]}
shift
dir=$(cd "$dir" && pwd)
jobs=${LINT_JOBS:-$(nproc)}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)

# Every shell script: the .sh files and the files whose first line starts a shell.
scripts=()
shell_line='^#!.*[/ ](ba|da)?sh( |$)'
while IFS= read -r -d '' file; do
  first=""
  [ -f "$file" ] && { IFS= read -r first <"$file" || true; } 2>/dev/null
  if [[ $file == *.sh || $first =~ $shell_line ]]; then scripts+=("$file"); fi
done < <(git ls-files -z --cached --others --exclude-standard)
shellcheck -x "${scripts[@]}"
echo "lint: shellcheck passed on ${#scripts[@]} scripts"

# The project's own sources that the build compiles, not what it generates; the fuzz targets
# have compile commands only in a fuzz build, where they are linted too.
folders="base|shell|client|tools|tests|bench|fuzz"
mapfile -t compiled < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$dir/compile_commands.json" |
                        grep -E "^$root/($folders)/.*\.cpp\$" | sort -u)
sources=("${compiled[@]}")
if [ "${1:-}" = --changed ]; then
  rev=${2:-}
  if [ -z "$rev" ]; then
    # The merge base with main, unless that is this commit: then the last commit's changes,
    # or, with none before it, everything.
    for main in main origin/main; do
      base=$(git merge-base HEAD "$main" 2>/dev/null) || continue
      [ "$base" = "$(git rev-parse HEAD)" ] || rev=$base
      break
    done
    [ -n "$rev" ] || rev=$(git rev-parse -q --verify HEAD~1) || rev=""
  fi
  if [ -n "$rev" ]; then
    mapfile -t changed < <(git diff --name-only --diff-filter=d "$rev" --
                           git ls-files --others --exclude-standard)
    wanted=()
    headers=()
    for file in "${changed[@]}"; do
      [[ $file =~ ^($folders)/ ]] || continue
      case $file in
        *.cpp) wanted+=("$root/$file") ;;
        *.h) headers+=("$file") ;;
      esac
    done
    # For each changed header, the first source whose object the build compiled with it, from
    # ninja's record of each object's dependencies (paths relative to the build folder).
    if [ ${#headers[@]} -gt 0 ]; then
      up=$(realpath --relative-to="$dir" "$root")
      while IFS= read -r source; do
        wanted+=("$root/$source")
      done < <(ninja -C "$dir" -t deps | awk -v up="$up/" -v wanted="${headers[*]}" '
        BEGIN { n = split(wanted, list, " "); for (i = 1; i <= n; ++i) open[list[i]] = 1 }
        /^[^ ]/ { source = ""; next }
        {
          path = $1
          if (index(path, up) != 1) next
          path = substr(path, length(up) + 1)
          if (source == "") { source = path; next }
          if (path in open) { print source; delete open[path] }
        }')
    fi
    mapfile -t sources < <(comm -12 <(printf '%s\n' "${compiled[@]}") \
                                    <(printf '%s\n' "${wanted[@]}" | sort -u))
    echo "lint: the sources changed since $(git rev-parse --short "$rev"), and the headers through them"
  fi
fi
if [ ${#sources[@]} -eq 0 ]; then
  echo "lint: no source to lint"
  exit 0
fi

# One source's lint, its output kept in the results folder: "<n>.out", and "<n>.failed" when
# clang-tidy failed on it.
results=$(mktemp -d /tmp/velmora-lint.XXXXXX)
trap 'rm -rf "$results"' EXIT
export tidy dir results
# shellcheck disable=SC2016 # the inner shell expands its own arguments
printf '%s\0' "${sources[@]}" | xargs -0 -n 2 -P "$jobs" sh -c '
  for file in "$@"; do
    out="$results/$(printf %s "$file" | md5sum | cut -c1-16)"
    printf "%s\n" "$file" >"$out.file"
    "$tidy" -p "$dir" --quiet "$file" >"$out.out" 2>&1 || : >"$out.failed"
  done' sh

# A finding fails the lint. A source that this clang cannot compile, though the build's g++
# does (clang 14 lacks some of C++20: structured bindings captured by lambdas,
# std::source_location), is named with clang's errors and left unlinted, since the build is
# what decides what compiles.
findings=0 unread=0
for out in "$results"/*.out; do
  base=${out%.out}
  [ -e "$base.failed" ] || continue
  file=$(cat "$base.file")
  if grep -v '\[clang-diagnostic-error\]$' "$out" | grep -qE '\[[a-z]+-[a-z-]+(,-warnings-as-errors)?\]$' ||
     ! grep -q '\[clang-diagnostic-error\]$' "$out"; then
    findings=$((findings + 1))
    echo "==== ${file#"$root"/}"
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed|^Use -header-filter' "$out"
  else
    unread=$((unread + 1))
    echo "==== ${file#"$root"/}: clang-tidy cannot compile it, so it is not linted:"
    grep '\[clang-diagnostic-error\]$' "$out" | sed 's/^/  /'
  fi
done
echo "lint: clang-tidy on ${#sources[@]} sources: $findings with findings, $unread it cannot compile"
((findings == 0))
