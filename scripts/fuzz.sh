#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/: one for each reader of outside input) with clang's libFuzzer
# under AddressSanitizer and UndefinedBehaviorSanitizer, and runs each one from its seeds in
# fuzz/corpus/<target>. Exits 0 only when every target ran clean: a crash, a leak, a sanitizer
# report, a broken promise or an input that runs longer than FUZZ_TIMEOUT fails the run, and
# the input that did it is left in the target's run folder.
#
#   scripts/fuzz.sh [target ...]     the targets by name (json, url, ...); all when none given
#
# Settings (environment):
#   FUZZ_SECONDS     how long each target runs (30)
#   FUZZ_JOBS        how many targets run at once (2)
#   FUZZ_TIMEOUT     the longest one input may take, in seconds (10)
#   FUZZ_BUILD_DIR   the clang build folder (build/fuzz)
#   FUZZ_BUILD_JOBS  the build's parallelism (the number of cores)
# Each run writes build/fuzz/runs/<target>/: log.txt, the inputs found (corpus/) and any
# failing input (crash-*, leak-*, timeout-*, oom-*).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-2}
input_timeout=${FUZZ_TIMEOUT:-10}
build_dir=${FUZZ_BUILD_DIR:-build/fuzz}
build_jobs=${FUZZ_BUILD_JOBS:-$(nproc)}

bash scripts/deps.sh
started=$(date +%s)
# -O1 with line tables only builds in half the time of -O2 -g and still names every line of a
# report; only the folders that the targets' libraries live in are configured.
flags="-O1 -gline-tables-only"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz \
  -DCMAKE_C_FLAGS_FUZZ="$flags" -DCMAKE_CXX_FLAGS_FUZZ="$flags" \
  -DVELMORA_FUZZ=ON -DVELMORA_ONLY="base;shell;tests;fuzz" >/dev/null
cmake --build "$build_dir" --parallel "$build_jobs" --target fuzzers
built=$(date +%s)
echo "fuzz build: $((built - started)) s"

if (($#)); then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzzer.cpp; do
    name=$(basename "$source" _fuzzer.cpp)
    targets+=("$name")
  done
fi

runs="$build_dir/runs"
# One target's run: a fresh folder for what it finds, the seeds read but never written.
run_target() {
  local name=$1
  local folder="$runs/$name"
  rm -rf "$folder"
  mkdir -p "$folder/corpus"
  local status=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timeout --kill-after=10 $((seconds + input_timeout + 120)) \
    "$build_dir/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout="$input_timeout" \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$folder/" \
    "$folder/corpus" "fuzz/corpus/$name" >"$folder/log.txt" 2>&1 || status=$?
  echo "$status" >"$folder/status"
}

for name in "${targets[@]}"; do
  if [ ! -x "$build_dir/fuzz/${name}_fuzzer" ]; then
    echo "no fuzz target named $name" >&2
    exit 2
  fi
done
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run_target "$name" &
done
wait

passed=0
failed=0
for name in "${targets[@]}"; do
  folder="$runs/$name"
  status=$(cat "$folder/status")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$folder/log.txt")
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
    echo "$name: clean, ${execs:-?} inputs in $seconds s"
  else
    failed=$((failed + 1))
    echo "$name: FAILED (exit $status); $folder/log.txt:"
    grep -E "ERROR|SUMMARY|broken promise|ALARM|runtime error|Test unit written" "$folder/log.txt" |
      head -n 8 | sed 's/^/  /'
  fi
done
echo "fuzz runs: $(($(date +%s) - built)) s"
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
