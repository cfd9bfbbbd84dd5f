#!/usr/bin/env bash
# The start page's clock in a real headless Chromium against the program's clock, on an idle
# machine or (--loaded) beside a parallel compile of the program and a busy loop on every core.
#   bench/live/page_clock.sh BUILD_DIR [--loaded] [SAMPLES]
set -euo pipefail
build=${1:?usage: bench/live/page_clock.sh BUILD_DIR [--loaded] [SAMPLES]}
shift
loaded=0
if [ "${1:-}" = "--loaded" ]; then
    loaded=1
    shift
fi
samples=${1:-300}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$(cd "$build" && pwd)/bench/live/bench_page_clock"
[ -x "$bench" ] || { echo "build bench_page_clock in $build first" >&2; exit 2; }
scratch=$(mktemp -d)
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
load_pids=()
folders=("$scratch")
clean_up() {
    for p in "${load_pids[@]}"; do kill -- -"$p" 2>/dev/null || true; done
    for p in "${load_pids[@]}"; do wait "$p" 2>/dev/null || true; done
    for f in "${folders[@]}"; do rm -rf "$f"; done
}
trap clean_up EXIT
if [ "$loaded" -eq 1 ]; then
    # shellcheck source=../machine_load.sh
    source "$root/bench/machine_load.sh"
    start_machine_load "$root"
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
timeout --kill-after=10 300 "$bench" --samples "$samples"
