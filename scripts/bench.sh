#!/usr/bin/env bash
# Builds and runs the benchmarks (Release build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRACETIMER_BUILD_TESTS=OFF
cmake --build build-bench --target bench_stop
build-bench/bench/bench_stop "$@"
