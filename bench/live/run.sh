#!/usr/bin/env bash
# The live-results server beside the timing, all on loopback:
#  1. bench_live_updates: the update latency from STOP to 200 web-socket clients, the messages
#     lost, the memory per client, the page loads;
#  2. the light-barrier bench (bench_barrier_edges, on the simulated adapter) once without and
#     once with its own live server under 200 clients and 50 page loads a second from
#     bench_live_load, the figures side by side;
#  3. the window bench's clock CPU the same way, and the ratio of the two.
#   bench/live/run.sh BUILD_DIR [EDGES [SCENARIOS]]
# EDGES per barrier scenario (default 1000); SCENARIOS a list such as "finishes gate" (default
# all four). LIVE_PORT (default 18765) is the loopback port the servers take.
set -euo pipefail
build=${1:?usage: bench/live/run.sh BUILD_DIR [EDGES [SCENARIOS]]}
edges=${2:-1000}
scenarios=${3:-starts finishes busy gate}
port=${LIVE_PORT:-18765}
build=$(cd "$build" && pwd)
updates="$build/bench/live/bench_live_updates"
load="$build/bench/live/bench_live_load"
barrier="$build/bench/barrier/bench_barrier_edges"
window="$build/bench/window/bench_window"
shim=$(find "$build" -name 'libracetimer_simadapter.so' -o -name 'racetimer_simadapter.so' | head -1)
for p in "$updates" "$load" "$barrier" "$window"; do
    [ -x "$p" ] || { echo "build $(basename "$p") in $build first" >&2; exit 2; }
done
[ -n "$shim" ] || { echo "build racetimer_simadapter in $build first" >&2; exit 2; }
if ss -Hltn "sport = :$port" 2>/dev/null | grep -q .; then
    echo "port $port is taken; name another with LIVE_PORT" >&2
    exit 2
fi
out=$(mktemp -d)
pids=()
clean_up() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$out"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# What else ran on the machine, at the start and at the end of a step.
machine() {
    echo "load average $(cut -d' ' -f1-3 /proc/loadavg); busiest other processes:" \
        "$(ps -eo pcpu=,comm= --sort=-pcpu | awk '$1 > 5 { printf "%s %s%%, ", $2, $1 }' | head -c 200)"
}

# Whether something listens on the port, waited for while the process pid runs (20 s at most).
wait_for_port() {
    for _ in $(seq 1 200); do
        kill -0 "$1" 2>/dev/null || return 1
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Runs a bench with --live-port in the background, starts the load once it listens and stops
# the load when the bench ends. The bench's output goes to $1, the load's to $1.load.
with_load() {
    local file=$1 seconds=$2
    shift 2
    "$@" --live-port "$port" >"$file" 2>&1 &
    local bench=$!
    pids+=("$bench")
    if ! wait_for_port "$bench"; then
        echo "the live server on port $port did not come up" >>"$file"
        wait "$bench" || true
        return 1
    fi
    "$load" --port "$port" --clients 200 --pages-per-second 50 --seconds "$seconds" \
        >"$file.load" 2>&1 &
    local crowd=$!
    pids+=("$crowd")
    local rc=0
    wait "$bench" || rc=$?
    kill -TERM "$crowd" 2>/dev/null || true
    wait "$crowd" || true
    return "$rc"
}

status=0
echo "== update latency and memory (bench_live_updates, server and clients in one process)"
machine
timeout --kill-after=10 600 "$updates" || status=1
machine

echo
echo "== light barrier, $edges edges a scenario, without and with the live server under load"
barrier_figure() { # the part after the scenario's name, or what went wrong
    grep -E ' edges: ' "$1" | sed -E 's/.*edges: //; s/edge to tick //' | sed -n "${2}p" ||
        true
}
limit=$((edges * 350 / 1000 + 300))
printf '%-11s %-48s %s\n' scenario "without the live server" \
    "with it, 200 clients and 50 page loads/s"
for scenario in $scenarios; do
    machine >"$out/$scenario.machine"
    timeout --kill-after=10 "$limit" env LD_PRELOAD="$shim" "$barrier" "$edges" "$scenario" \
        >"$out/$scenario.without" 2>&1 || status=1
    with_load "$out/$scenario.with" "$limit" timeout --kill-after=10 "$limit" \
        env LD_PRELOAD="$shim" "$barrier" "$edges" "$scenario" || status=1
    lines=1
    [ "$scenario" = gate ] && lines=2
    for n in $(seq 1 "$lines"); do
        name=$scenario
        [ "$scenario" = gate ] && name=$([ "$n" = 1 ] && echo "gate start" || echo "gate stop")
        printf '%-11s %-48s %s\n' "$name" "$(barrier_figure "$out/$scenario.without" "$n")" \
            "$(barrier_figure "$out/$scenario.with" "$n")"
    done
    echo "  before: $(cat "$out/$scenario.machine")"
    echo "  load: $(grep -E 'clients connected|messages lost|messages duplicated|page loads (done|failed)' \
        "$out/$scenario.with.load" | paste -sd';' | sed 's/;/; /g')"
done
for f in "$out"/*.without "$out"/*.with; do
    grep -vqE ' edges: ' "$f" 2>/dev/null && grep -vE ' edges: ' "$f" | sed "s|^|  $(basename "$f"): |"
done

echo
echo "== the window's clock CPU over 10 s of a running race, without and with the load"
QT_QPA_PLATFORM=offscreen timeout 120 "$window" --seconds 10 >"$out/window.without" 2>&1 ||
    status=1
QT_QPA_PLATFORM=offscreen with_load "$out/window.with" 60 timeout 120 "$window" --seconds 10 ||
    status=1
cpu() { sed -nE "s/^$2.*: ([0-9.]+) %.*/\\1/p" "$1" | head -1; }
without=$(cpu "$out/window.without" 'clock CPU')
with=$(cpu "$out/window.with" 'clock CPU')
echo "clock CPU without the live server: ${without:-?} % of one core"
echo "clock CPU with it under load: ${with:-?} % of one core"
if [ -n "$without" ] && [ -n "$with" ]; then
    echo "ratio with / without: $(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.2f", b > 0 ? a / b : 0 }')"
fi
echo "  load: $(grep -E 'clients connected|page loads (done|failed)' "$out/window.with.load" |
    paste -sd';' | sed 's/;/; /g')"
machine
exit $status
