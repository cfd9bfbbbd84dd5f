#!/usr/bin/env bash
# Runs the light-barrier benchmark on the simulated adapter, on an idle machine or (--loaded)
# beside a parallel compile and a busy loop on every core; both with the port's thread at
# real-time priority (as root, or with RLIMIT_RTPRIO granted) and at normal priority.
#   bench/barrier/run.sh BUILD_DIR [--loaded] [EDGES]
set -euo pipefail
build=${1:?usage: bench/barrier/run.sh BUILD_DIR [--loaded] [EDGES]}
shift
loaded=0
if [ "${1:-}" = "--loaded" ]; then
    loaded=1
    shift
fi
edges=${1:-1000}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$build/bench/barrier/bench_barrier_edges"
shim=$(find "$build" -name 'libracetimer_simadapter.so' -o -name 'racetimer_simadapter.so' | head -1)
[ -x "$bench" ] && [ -n "$shim" ] || { echo "build bench_barrier_edges and racetimer_simadapter in $build first" >&2; exit 2; }

load_pids=()
stop_load() {
    for p in "${load_pids[@]}"; do kill -- "-$p" 2>/dev/null || true; done
}
trap stop_load EXIT
if [ "$loaded" -eq 1 ]; then
    # A compile of the program itself, again and again, with a job per core ...
    scratch=$(mktemp -d)
    setsid bash -c "while true; do rm -rf '$scratch/b'; cmake -S '$root' -B '$scratch/b' -G Ninja \
        -DRACETIMER_BUILD_TESTS=OFF -DRACETIMER_BUILD_BENCH=OFF >/dev/null 2>&1; \
        cmake --build '$scratch/b' -j$(nproc) >/dev/null 2>&1; done" &
    load_pids+=($!)
    # ... and a busy loop on every core.
    for _ in $(seq 1 "$(nproc)"); do
        setsid bash -c 'while :; do :; done' &
        load_pids+=($!)
    done
    sleep 5
fi

status=0
echo "== port thread at real-time priority where allowed"
LD_PRELOAD="$shim" "$bench" "$edges" || status=1
echo "== port thread at normal priority (RACETIMER_REALTIME=0)"
RACETIMER_REALTIME=0 LD_PRELOAD="$shim" "$bench" "$edges" || status=1
exit $status
