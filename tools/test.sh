#!/usr/bin/env bash
# Builds and runs every test: an optimised build, then a debug build under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets for
# a bounded time.  Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=$(nproc)

echo "== optimised build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSEAMCRAFT_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSEAMCRAFT_SANITIZE=ON \
      -DSEAMCRAFT_BENCH=OFF -DSEAMCRAFT_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

if [ -x tools/run-fuzz.sh ]; then
  echo "== fuzzing"
  tools/run-fuzz.sh "${FUZZ_SECONDS:-60}"
fi
echo "all tests passed"
