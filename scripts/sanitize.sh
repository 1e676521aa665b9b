#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in build/sanitize and
# runs its tests there; with --thread first, with ThreadSanitizer in build/sanitize-thread. The
# other arguments go to ctest: with -L (or --label-regex) only the tests of the matching labels
# are built, for example
#
#   scripts/sanitize.sh                      # every test
#   scripts/sanitize.sh -L 'unit|channel'    # the unit tests and the channel's engine tests
#   scripts/sanitize.sh -R '^Engine\.'       # everything is built, some tests run
#   scripts/sanitize.sh --thread -L tsan     # the tests of code that runs threads of its own
#
# Every report of either sanitizer fails the run, also one from a program that a test started
# and that ended unobserved (a test's own program under a virtual display, say): reports go to
# files under build/sanitize/reports, which are printed at the end. Reports about the system's
# libraries are suppressed by scripts/lsan_suppressions.txt, scripts/ubsan_suppressions.txt and
# scripts/tsan_suppressions.txt, each entry with its reason. The web engine's own processes are not instrumented.
#
# SANITIZE_JOBS sets the build's and ctest's parallelism (default: the number of cores), and
# SANITIZE_DIR the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=address
if [ "${1:-}" = --thread ]; then
  mode=thread
  shift
fi
if [ $mode = thread ]; then
  dir=${SANITIZE_DIR:-build/sanitize-thread}
else
  dir=${SANITIZE_DIR:-build/sanitize}
fi
jobs=${SANITIZE_JOBS:-$(nproc)}

bash scripts/deps.sh
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=$mode >/dev/null

reports="$(cd "$dir" && pwd)/reports"
rm -rf "$reports"
mkdir -p "$reports"
# The tools that the build runs are instrumented too, so the options hold from here on.
if [ $mode = thread ]; then
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan"
  TSAN_OPTIONS+=":log_exe_name=1:suppressions=$root/scripts/tsan_suppressions.txt"
else
  # This toolchain's leak checker guesses where a thread's dynamic TLS block starts from the
  # block's address, a guess that today's C library makes wrong about once in 256 blocks: it then
  # scans a made-up range at exit and dies ("Tracer caught signal 11"). Those blocks come from
  # the heap and the thread's own TLS points at them, so leaving them untracked loses no root.
  export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:intercept_tls_get_addr=0"
  ASAN_OPTIONS+=":log_path=$reports/asan:log_exe_name=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan_suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan:log_exe_name=1"
  UBSAN_OPTIONS+=":suppressions=$root/scripts/ubsan_suppressions.txt"
fi

# The labels that the ctest arguments select, to build only their tests' targets.
labels=""
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  case "${args[i]}" in
    -L | --label-regex) labels="${labels:+$labels|}${args[i + 1]:-}" ;;
  esac
done
targets=()
if [ -n "$labels" ]; then
  while read -r target; do
    label=${target#tests_}
    if [[ $label =~ $labels ]]; then targets+=("$target"); fi
  done < <(ninja -C "$dir" -t targets all | sed -n 's/^\(tests_[A-Za-z0-9_]*\): phony$/\1/p')
  if [ ${#targets[@]} -eq 0 ]; then
    echo "sanitize: no test label matches '$labels'" >&2
    exit 2
  fi
  cmake --build "$dir" --parallel "$jobs" --target "${targets[@]}"
else
  cmake --build "$dir" --parallel "$jobs"
fi

status=0
(cd "$dir" && ctest --output-on-failure --timeout 1800 -j "$jobs" "$@") || status=$?
shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  for report in "${found[@]}"; do
    echo "==== $report"
    cat "$report"
  done
  echo "sanitize: ${#found[@]} sanitizer report(s), see above" >&2
  status=1
fi
exit $status
