#!/usr/bin/env bash
# Runs the window benchmark on an X server of its own (Xvfb), so that the clock's CPU is
# measured as on a real display: the program's and the X server's over the same span.
#   bench/window/run.sh BUILD_DIR [RUNS] [SECONDS]
set -euo pipefail
build=${1:?usage: bench/window/run.sh BUILD_DIR [RUNS] [SECONDS]}
runs=${2:-3}
seconds=${3:-10}
bench="$build/bench/window/bench_window"
[ -x "$bench" ] || { echo "build bench_window in $build first" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package xvfb)" >&2; exit 2; }

# Xvfb picks a free display and writes its number to the pipe.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 10 display <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }

status=0
for run in $(seq 1 "$runs"); do
    echo "-- run $run on Xvfb :$display"
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$bench" --server-pid "$server" --seconds "$seconds" \
        || status=1
done
exit $status
