#!/usr/bin/env bash
# Builds and runs every benchmark program in bench/ (Release build). Arguments go to each program,
# e.g. --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRACETIMER_BUILD_TESTS=OFF
programs=()
for source in bench/bench_*.cpp; do
    programs+=("$(basename "$source" .cpp)")
done
cmake --build build-bench --target "${programs[@]}"
for program in "${programs[@]}"; do
    "build-bench/bench/$program" "$@"
done
