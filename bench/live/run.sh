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
# all five). LIVE_PORT (default 18765) is the loopback port the servers take.
set -euo pipefail
build=${1:?usage: bench/live/run.sh BUILD_DIR [EDGES [SCENARIOS]]}
edges=${2:-1000}
scenarios=${3:-starts finishes busy selected gate}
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
# Qt's runtime folder for the benches, of this run's own.
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
clean_up() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$out"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# What else ran on the machine: the load average and the processes busy over the last second.
machine() {
    echo "load average $(cut -d' ' -f1-3 /proc/loadavg); busy:" \
        "$(top -b -n 2 -d 1 -w 200 | awk '/^top -/ { frame++; list = 0 }
            /^ *PID / { list = frame == 2; next }
            list && $9 + 0 >= 5 && $12 != "top" { printf "%s %s%%, ", $12, $9 }' | head -c 300)"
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
# Line n's figures, with how late the edge source switched at most (a source more than 20 ms
# late loses an edge to the lock-out by itself); empty when the run failed.
barrier_figure() {
    grep -E ' edges: ' "$1" |
        sed -E 's/.*up to ([0-9]+) ms late\].*edges: (.*)/\2; source \1 ms late/; s/edge to tick //' |
        sed -n "${2}p" || true
}
limit=$((edges * 350 / 1000 + 300))
# Why a run failed, unless its figures (a lost edge) say it.
why() {
    grep -q ' edges: ' "$1" || tail -3 "$1"
}
# What the load got, on one line.
crowd() {
    grep -E "$2" "$1" | paste -sd'|' | sed 's/|/; /g'
}
printf '%-11s %-62s %s\n' scenario "without the live server" \
    "with it, 200 web-socket clients and 50 page loads/s"
for scenario in $scenarios; do
    machine >"$out/$scenario.machine"
    timeout --kill-after=10 "$limit" env LD_PRELOAD="$shim" "$barrier" "$edges" "$scenario" \
        >"$out/$scenario.without" 2>&1 || { status=1; why "$out/$scenario.without"; }
    with_load "$out/$scenario.with" "$limit" timeout --kill-after=10 "$limit" \
        env LD_PRELOAD="$shim" "$barrier" "$edges" "$scenario" ||
        { status=1; why "$out/$scenario.with"; }
    lines=1
    [ "$scenario" = gate ] && lines=2
    for n in $(seq 1 "$lines"); do
        name=$scenario
        [ "$scenario" = gate ] && name=$([ "$n" = 1 ] && echo "gate start" || echo "gate stop")
        printf '%-11s %-62s %s\n' "$name" "$(barrier_figure "$out/$scenario.without" "$n")" \
            "$(barrier_figure "$out/$scenario.with" "$n")"
    done
    echo "  before: $(cat "$out/$scenario.machine")"
    echo "  with: $(grep -oE '^\[live: [^]]*\]' "$out/$scenario.with" | head -1)"
    echo "  load: $(crowd "$out/$scenario.with.load" \
        '^(web-socket clients connected|messages (lost|duplicated)|page loads (done|failed))')"
done

echo
echo "== the window over 10 s of a running race (offscreen), without and with the load"
QT_QPA_PLATFORM=offscreen timeout 120 "$window" --seconds 10 >"$out/window.without" 2>&1 ||
    { status=1; tail -3 "$out/window.without"; }
with_load "$out/window.with" 60 env QT_QPA_PLATFORM=offscreen timeout 120 "$window" --seconds 10 ||
    { status=1; tail -3 "$out/window.with"; }
cpu() { sed -nE "s/^$2[^:]*: ([0-9.]+) %.*/\\1/p" "$1" | head -1; }
floor() { sed -nE 's/^a bare cell.*program ([0-9.]+) %.*/\1/p' "$1" | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.2f", a / b; else printf "?" }'; }
printf '%-46s %-10s %-10s %s\n' "% of one core" without with "with / without"
for what in "clock CPU" "of which the UI thread"; do
    a=$(cpu "$out/window.without" "$what")
    b=$(cpu "$out/window.with" "$what")
    printf "%-46s %-10s %-10s %s\n" "$what" "${a:-?}" "${b:-?}" "$(ratio "$b" "$a")"
done
a=$(floor "$out/window.without")
b=$(floor "$out/window.with")
printf '%-46s %-10s %-10s %s\n' "a bare cell at the same tick (the floor)" "${a:-?}" "${b:-?}" \
    "$(ratio "$b" "$a")"
printf '%-46s %-10s %s\n' "clock CPU / floor of the same run" \
    "$(ratio "$(cpu "$out/window.without" 'clock CPU')" "$a")" \
    "$(ratio "$(cpu "$out/window.with" 'clock CPU')" "$b")"
echo "  with: $(grep -E '^browsers on the live results' "$out/window.with")"
echo "  load: $(crowd "$out/window.with.load" '^(web-socket clients connected|page loads (done|failed))')"
machine
exit $status
