#!/usr/bin/env bash
# Runs the benchmark of the starts by plan, on an idle machine or (--loaded) beside a parallel
# compile of the program and a busy loop on every core. RACETIMER_REALTIME=0 in the environment
# keeps the alarm's thread at normal priority.
#   bench/schedule/run.sh BUILD_DIR [--loaded] [RIDERS [INTERVAL]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../machine_load.sh
source "$root/bench/machine_load.sh"
build=${1:?usage: bench/schedule/run.sh BUILD_DIR [--loaded] [RIDERS [INTERVAL]]}
shift
loaded=$(machine_load_option "${1:-}")
shift "$loaded"
riders=${1:-100}
interval=${2:-2}
bench="$(cd "$build" && pwd)/bench/schedule/bench_schedule"
[ -x "$bench" ] || { echo "build bench_schedule in $build first" >&2; exit 2; }

# Stopped and removed on every exit, also on failure or interrupt.
load_pids=()
folders=()
trap stop_machine_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$loaded" -eq 1 ]; then
    start_machine_load "$root"
    echo "== beside a parallel compile and a busy loop on each of $(nproc) cores"
else
    echo "== without a load of the benchmark's own"
fi
# Bounded by the benchmark's own guard; the timeout only catches a hang.
timeout --kill-after=10 $((riders * interval + 60)) "$bench" "$riders" "$interval"
