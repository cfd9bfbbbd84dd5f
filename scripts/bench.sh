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
# A program the build does not define is left out and named: bench_page_clock drives the tests'
# headless browser, which a build without the tests (as this one) lacks.
defined=$(cmake --build build-bench --target help)
programs=()
for source in bench/*/bench_*.cpp; do
    [ -e "$source" ] || continue
    folder=$(basename "$(dirname "$source")")
    name=$(basename "$source" .cpp)
    if ! grep -qx "$name: phony" <<<"$defined"; then
        echo "== $name: not in this build (it needs RACETIMER_BUILD_TESTS=ON)"
        continue
    fi
    programs+=("build-bench/bench/$folder/$name")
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
    # The start page's clock in headless Chromium, in a runtime folder of its own.
    */bench_page_clock) bench/live/page_clock.sh build-bench ;;
    # The starts by plan, 100 riders 2 s apart; bench/schedule/run.sh BUILD --loaded gives the
    # figures beside a compile and a busy loop per core.
    */bench_schedule) bench/schedule/run.sh build-bench ;;
    *) "$program" ;;
    esac
done
