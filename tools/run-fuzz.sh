#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a
# bounded time (seconds, 60 by default): the reader of hierarchical files
# from a seed corpus of small valid files, and the "-dodgeparams" loader from
# the records in tests/fuzz/dodgeparams_seeds.  A finding fails the script and leaves the
# crashing input in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSEAMCRAFT_FUZZ=ON -DSEAMCRAFT_TESTS=OFF -DSEAMCRAFT_BENCH=OFF -DSEAMCRAFT_WERROR=ON >/dev/null
cmake --build "$build" --target hfs_fuzz hfs_seed dodgeparams_fuzz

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

# The "-dodgeparams" loader; records are short, inputs up to 4 KiB.
dodge_corpus="$build/dodgeparams_corpus"
rm -rf "$dodge_corpus"
mkdir -p "$dodge_corpus"
cp tests/fuzz/dodgeparams_seeds/* "$dodge_corpus/"
"$build/tests/fuzz/dodgeparams_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -malloc_limit_mb=256 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$dodge_corpus"
