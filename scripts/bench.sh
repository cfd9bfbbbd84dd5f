#!/usr/bin/env bash
# Builds and runs every benchmark program in bench/ (Release build). The Google Benchmark
# programs (bench/bench_*.cpp) get the arguments, e.g. --benchmark_repetitions=5; the plain
# measuring programs in bench's subfolders run with their defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRACETIMER_BUILD_TESTS=OFF

benchmarks=()
for source in bench/bench_*.cpp; do
    benchmarks+=("build-bench/bench/$(basename "$source" .cpp)")
done
programs=()
for source in bench/*/bench_*.cpp; do
    [ -e "$source" ] || continue
    folder=$(basename "$(dirname "$source")")
    programs+=("build-bench/bench/$folder/$(basename "$source" .cpp)")
done
targets=()
for program in "${benchmarks[@]}" "${programs[@]}"; do
    targets+=("$(basename "$program")")
done
cmake --build build-bench --target "${targets[@]}" racetimer_simadapter

for program in "${benchmarks[@]}"; do
    "$program" "$@"
done
for program in "${programs[@]}"; do
    echo "== $(basename "$program")"
    case "$program" in
    # The light barrier runs on the simulated adapter; bench/barrier/run.sh BUILD --loaded gives
    # the figures beside a compile and a busy loop per core.
    */bench_barrier_edges) bench/barrier/run.sh build-bench ;;
    # The window on the display it gets, then on an Xvfb of its own, where the X server's CPU
    # for the clock's repaints counts too.
    */bench_window) "$program" && bench/window/run.sh build-bench ;;
    # The live results under a loopback crowd: the update latency, then the barrier and the
    # clocks without and with it. bench_live_load is the crowd these start.
    */bench_live_updates) bench/live/run.sh build-bench ;;
    */bench_live_load) echo "(run by bench/live/run.sh)" ;;
    # The starts by plan, 100 riders 2 s apart; bench/schedule/run.sh BUILD --loaded gives the
    # figures beside a compile and a busy loop per core.
    */bench_schedule) bench/schedule/run.sh build-bench ;;
    *) "$program" ;;
    esac
done
