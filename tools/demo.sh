#!/usr/bin/env bash
# Builds the library (optimised) and runs the demo: the library's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target seamcraft_demo
build/release/tools/demo/seamcraft_demo "${1:-demo-out}"
