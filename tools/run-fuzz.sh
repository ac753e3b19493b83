#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each of them
# for a bounded time from its seeds; a finding (crash, sanitizer report, leak,
# timeout, allocation above the limit) fails the script and leaves the input
# in build/fuzz/findings/<target>/.
#
#   tools/run-fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS (60 by default) is the time of the whole run, shared evenly by the
# targets (all of them unless some are named).  In the environment:
#   FUZZ_PER_TARGET=S   each target runs S seconds instead (longer runs)
#   FUZZ_JOBS=N         N targets at a time, one core each (default 1)
#   FUZZ_BUILD_JOBS=N   build jobs (default: ninja's)
# Each target's log is build/fuzz/logs/<target>.log; a summary line per
# target gives its executions, coverage (cov, ft) and result.
#
# Seeds: tests/fuzz/corpus/<target>/ (committed, small text files) and, for
# the binary hierarchical files and the batch files, what hfs_seed and
# batch_seed write.  A dictionary
# tests/fuzz/corpus/<target>.dict is used when present.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(hfs_fuzz image_objects_fuzz block_fuzz file_list_fuzz token_reader_fuzz preferences_fuzz
     batch_fuzz cbparams_fuzz dodgeparams_fuzz project_file_fuzz)
total="${1:-60}"
if [ $# -gt 0 ]; then shift; fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "run-fuzz: no target $t (${all[*]})" >&2; exit 2; }
done
per="${FUZZ_PER_TARGET:-$((total / ${#targets[@]}))}"
[ "$per" -ge 1 ] || per=1
jobs="${FUZZ_JOBS:-1}"
build=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSEAMCRAFT_FUZZ=ON -DSEAMCRAFT_TESTS=OFF -DSEAMCRAFT_BENCH=OFF -DSEAMCRAFT_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_all ${FUZZ_BUILD_JOBS:+-j "$FUZZ_BUILD_JOBS"}

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

mkdir -p "$build/logs"
rm -rf "$build/seeds/hfs_fuzz"
mkdir -p "$build/seeds/hfs_fuzz"
"$build/tests/fuzz/hfs_seed" "$build/seeds/hfs_fuzz"
# Batch files name their inputs by absolute path, so the inputs are made
# beside the seeds at each run.
rm -rf "$build/seeds/batch_fuzz" "$build/batch-inputs"
mkdir -p "$build/seeds/batch_fuzz" "$build/batch-inputs"
"$build/tests/fuzz/batch_seed" "$build/seeds/batch_fuzz" "$build/batch-inputs" >/dev/null

# One target: a fresh working corpus beside the seeds; inputs up to 64 KiB,
# an allocation above 256 MiB or a run over 10 s counts as a finding.
run() {
  local t="$1"
  local corpus="$build/corpus/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  local seeds="tests/fuzz/corpus/$t" dict="tests/fuzz/corpus/$t.dict"
  [ -d "$seeds" ] || seeds="$build/seeds/$t"
  rm -rf "$corpus" "$findings"
  mkdir -p "$corpus" "$findings"
  local args=(-max_total_time="$per" -max_len=65536 -malloc_limit_mb=256 -rss_limit_mb=2048
    -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "$dict" ] && args+=(-dict="$dict")
  local status=0
  "$build/tests/fuzz/$t" "${args[@]}" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$t.status"
}

echo "fuzzing ${targets[*]}: ${per} s each, ${jobs} at a time"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run "$t" &
  running=$((running + 1))
done
wait || true

failed=0
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  status=$(cat "$build/logs/$t.status" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  stats=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  found=$(find "$build/findings/$t" -type f | head -5)
  if [ "$status" -eq 0 ] && [ -z "$found" ]; then
    result=ok
  else
    result="FINDING (exit $status) ${found:-see $log}"
    failed=1
  fi
  printf '%-20s %10s execs  %-22s %s\n' "$t" "${execs:-?}" "${stats:-cov: ? ft: ?}" "$result"
done
if [ "$failed" -ne 0 ]; then
  echo "run-fuzz: a target found a fault; reproduce with build/fuzz/tests/fuzz/<target> <input>" >&2
  exit 1
fi
