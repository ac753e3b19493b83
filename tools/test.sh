#!/usr/bin/env bash
# Builds and runs every test:
#   1. the format check of every C and C++ file against .clang-format;
#   2. an optimised build with GCC, its tests, and every benchmark run once;
#   3. a debug build with clang under AddressSanitizer and
#      UndefinedBehaviorSanitizer (leak checking on), and its tests;
#   4. the fuzz targets, for a bounded time.
# Warnings are errors in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=$(nproc)

echo "== format check"
git ls-files -z '*.c' '*.cpp' '*.h' '*.hpp' 2>/dev/null | xargs -0 -r clang-format --dry-run --Werror
echo "formatted"

echo "== optimised build (GCC)"
CC=gcc CXX=g++ cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSEAMCRAFT_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== benchmarks, each run once so that none can rot"
for b in build/release/bench/bench_*; do
  [ -x "$b" ] || continue
  out=$("$b" --benchmark_min_time=0.0001 2>&1) || { echo "$out"; echo "$b failed"; exit 1; }
  if grep -q "ERROR OCCURRED" <<<"$out"; then echo "$out"; echo "$b reported an error"; exit 1; fi
  echo "ran $(basename "$b")"
done
# The peer benchmark, small and without the peers (it installs nothing).
BUILD=build/release bench/peer_bench.sh --small

echo "== sanitizer build (clang)"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DSEAMCRAFT_SANITIZE=ON -DSEAMCRAFT_BENCH=OFF -DSEAMCRAFT_WERROR=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

if [ -x tools/run-fuzz.sh ]; then
  echo "== fuzzing"
  tools/run-fuzz.sh "${FUZZ_SECONDS:-140}"
fi
echo "all tests passed"
