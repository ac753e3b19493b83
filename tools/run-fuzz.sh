#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs the reader of
# hierarchical files and the "-cbparams" reader, each for a bounded time (seconds, 60 by default) from a seed
# corpus of small valid files.  A finding fails the script and leaves the
# crashing input in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSEAMCRAFT_FUZZ=ON -DSEAMCRAFT_TESTS=OFF -DSEAMCRAFT_BENCH=OFF -DSEAMCRAFT_WERROR=ON >/dev/null
cmake --build "$build" --target hfs_fuzz hfs_seed cbparams_fuzz

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

corpus="$build/corpus"
findings="$build/findings"
rm -rf "$corpus" "$findings"
mkdir -p "$corpus" "$findings"
"$build/tests/fuzz/hfs_seed" "$corpus"

# Inputs up to 64 KiB; an allocation above 256 MiB counts as a finding.
"$build/tests/fuzz/hfs_fuzz" -max_total_time="$seconds" -max_len=65536 \
  -malloc_limit_mb=256 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$corpus"

# The "-cbparams" reader, from a few records of every model.
cbcorpus="$build/cbcorpus"
rm -rf "$cbcorpus"
mkdir -p "$cbcorpus"
printf ' -cbparams scene.img 2 linear 1 0.5 -0.25 100 0.3333333333333333 0' >"$cbcorpus/linear"
printf -- '-o x -cbparams "my scene.img" 1 CONIC -200 2 10 20 1.5 -meter' >"$cbcorpus/conic"
printf ' -cbparams a 1 exponential 1 2 3 4 5 6 -cbparams b 1 parabolic 1 2 3 4 5' >"$cbcorpus/two"
"$build/tests/fuzz/cbparams_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -malloc_limit_mb=256 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$cbcorpus"
