#!/usr/bin/env bash
# The start page's clock in a real headless Chromium against the program's clock, on an idle
# machine or (--loaded) beside a parallel compile of the program and a busy loop on every core.
#   bench/live/page_clock.sh BUILD_DIR [--loaded] [SAMPLES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../machine_load.sh
source "$root/bench/machine_load.sh"
build=${1:?usage: bench/live/page_clock.sh BUILD_DIR [--loaded] [SAMPLES]}
shift
loaded=$(machine_load_option "${1:-}")
shift "$loaded"
samples=${1:-300}
bench="$(cd "$build" && pwd)/bench/live/bench_page_clock"
[ -x "$bench" ] || { echo "build bench_page_clock in $build first" >&2; exit 2; }
scratch=$(mktemp -d)
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Stopped and removed on every exit, also on failure or interrupt.
load_pids=()
folders=("$scratch")
trap stop_machine_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [ "$loaded" -eq 1 ]; then
    start_machine_load "$root"
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
timeout --kill-after=10 300 "$bench" --samples "$samples"
