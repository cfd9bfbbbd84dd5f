#!/usr/bin/env bash
# Runs the light-barrier benchmark on the simulated adapter, on an idle machine or (--loaded)
# beside a parallel compile and a busy loop on every core, three times: with the port's thread at
# real-time priority from the process's limit (as root, or with RLIMIT_RTPRIO granted), with it
# from RealtimeKit (as root only: a system bus, polkitd and rtkit-daemon of the script's own, the
# benchmark run as the user nobody whose limit allows no real-time priority), and at normal
# priority.
#   bench/barrier/run.sh BUILD_DIR [--loaded] [EDGES [SCENARIO]]
# SCENARIO: starts, finishes, busy, selected (finish edges while a finished row is selected) or
# gate (the start gate's time trial); all when not given.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../machine_load.sh
source "$root/bench/machine_load.sh"
build=${1:?usage: bench/barrier/run.sh BUILD_DIR [--loaded] [EDGES [SCENARIO]]}
shift
loaded=$(machine_load_option "${1:-}")
shift "$loaded"
edges=${1:-1000}
scenario=${2:-}
build=$(cd "$build" && pwd)
bench="$build/bench/barrier/bench_barrier_edges"
shim=$(find "$build" -name 'libracetimer_simadapter.so' -o -name 'racetimer_simadapter.so' | head -1)
[ -x "$bench" ] && [ -n "$shim" ] || { echo "build bench_barrier_edges and racetimer_simadapter in $build first" >&2; exit 2; }
# Each run ends at the latest when the benchmark's own guards would all have run out.
limit=$((edges * 350 / 1000 + 300))

# Stopped and removed on every exit, also on failure or interrupt: the load's process groups,
# the daemons (in the order they are to stop) and the scratch folders.
load_pids=()
running=
daemons=()
folders=()
stop_daemons() {
    for p in "${daemons[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    daemons=()
}
clean_up() {
    if [ -n "$running" ]; then
        kill "$running" 2>/dev/null || true
        wait "$running" 2>/dev/null || true
    fi
    stop_daemons
    stop_machine_load
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$loaded" -eq 1 ]; then
    start_machine_load "$root"
fi

# Runs a command with the time limit. In the background, so that an interrupt or a TERM reaches
# the script at once and ends it (timeout passes the TERM on).
bounded() {
    local rc=0
    timeout --kill-after=10 "$limit" "$@" &
    running=$!
    wait "$running" || rc=$?
    running=
    [ "$rc" -eq 124 ] && echo "(stopped after $limit s)"
    return "$rc"
}

polkitd=/usr/lib/polkit-1/polkitd
rtkit_daemon=/usr/libexec/rtkit-daemon
rtkit_policy=/usr/share/dbus-1/system.d/org.freedesktop.RealtimeKit1.conf
polkit_rules=/etc/polkit-1/rules.d

# What the RealtimeKit run needs and this machine lacks; nothing when all is there.
rtkit_missing() {
    [ "$(id -u)" -eq 0 ] || { echo "only root can start a system bus, polkitd and rtkit-daemon"; return; }
    [ -x /usr/bin/dbus-daemon ] || { echo "dbus-daemon is not installed (Debian package dbus-daemon)"; return; }
    command -v dbus-send >/dev/null || { echo "dbus-send is not installed (Debian package dbus-bin)"; return; }
    [ -x "$polkitd" ] || { echo "polkitd is not installed (Debian package polkitd)"; return; }
    [ -x "$rtkit_daemon" ] && [ -r "$rtkit_policy" ] || { echo "rtkit-daemon is not installed (Debian package rtkit)"; return; }
    [ -d "$polkit_rules" ] || { echo "polkit has no rules folder $polkit_rules"; return; }
    for tool in setpriv prlimit unshare timeout; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed (Debian package util-linux or coreutils)"; return; }
    done
    getent passwd nobody >/dev/null && getent group nogroup >/dev/null || { echo "there is no user nobody or group nogroup"; return; }
}

# Whether somebody owns name on the bus at address, waited for while the process pid runs.
wait_for_name() {
    local address=$1 name=$2 pid=$3
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || return 1
        dbus-send --bus="$address" --print-reply=literal --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q true && return 0
        sleep 0.05
    done
    return 1
}

# The benchmark as the user nobody, whose limit allows no real-time priority, with RealtimeKit on
# a system bus of its own; polkitd has a rule that grants it, in place of a desktop session.
# Fails when the daemons do not come up or a scenario's port thread did not get its priority from
# RealtimeKit.
rtkit_run() {
    local missing
    missing=$(rtkit_missing)
    if [ -n "$missing" ]; then
        echo "skipped: $missing"
        return 0
    fi
    local dir
    dir=$(mktemp -d /tmp/racetimer-bus-XXXXXX)
    folders+=("$dir")
    chmod 755 "$dir"
    # The system bus's policy (every user may connect; services punch their own holes), with the
    # policies the installed services bring. No service is started by the bus itself.
    cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=$dir/socket</listen>
  <auth>EXTERNAL</auth>
  <type>system</type>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
EOF
    mkdir "$dir/rules.d"
    cat >"$dir/rules.d/49-racetimer-bench.rules" <<'EOF'
polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.RealtimeKit1.") == 0)
        return polkit.Result.YES;
});
EOF
    /usr/bin/dbus-daemon --config-file="$dir/bus.conf" --nofork --print-address=1 \
        >"$dir/address" 2>"$dir/dbus.log" &
    local bus=$!
    daemons=("$bus" "${daemons[@]}")
    local address=
    for _ in $(seq 1 200); do
        address=$(grep -m1 '^unix:' "$dir/address" || true)
        [ -n "$address" ] || ! kill -0 "$bus" 2>/dev/null && break
        sleep 0.05
    done
    if [ -z "$address" ]; then
        echo "failed: dbus-daemon did not start: $(cat "$dir/dbus.log")"
        return 1
    fi
    # polkitd in a mount namespace of its own, where the script's rules folder stands in for the
    # machine's: their rules stay as they are.
    DBUS_SYSTEM_BUS_ADDRESS=$address unshare --mount --propagation private sh -c \
        "mount --bind '$dir/rules.d' '$polkit_rules' && exec '$polkitd' --no-debug" \
        >"$dir/polkitd.log" 2>&1 &
    local polkit=$!
    daemons=("$polkit" "${daemons[@]}")
    if ! wait_for_name "$address" org.freedesktop.PolicyKit1 "$polkit"; then
        echo "skipped: polkitd did not start here (it needs a mount namespace of its own): $(cat "$dir/polkitd.log")"
        return 0
    fi
    # rtkit-daemon limits itself to three processes of its user (RLIMIT_NPROC), and the kernel
    # counts the user's threads over the whole machine: where the machine's own daemon runs (its
    # three threads are the user rtkit's), or another checkout's, a second one cannot make its
    # first thread and ends. Without the limits on its own resources it serves as every other one
    # does: it still drops to the user rtkit, enters its chroot and runs its canary; and it may
    # write what it says into a file (with the limits, RLIMIT_FSIZE 0 forbids it).
    DBUS_SYSTEM_BUS_ADDRESS=$address "$rtkit_daemon" --stderr --no-limit-resources \
        >"$dir/rtkit-daemon.log" 2>&1 &
    local rtkit=$!
    daemons=("$rtkit" "${daemons[@]}")
    if ! wait_for_name "$address" org.freedesktop.RealtimeKit1 "$rtkit"; then
        echo "failed: rtkit-daemon did not start: $(cat "$dir/rtkit-daemon.log")"
        return 1
    fi

    # The benchmark's temporary folder (the simulated adapter's control file is in it) and home,
    # the user nobody's own. The benchmark and the adapter's library are copied beside it: the
    # build folder may lie where only root may enter (/root, a mktemp -d folder).
    local home="$dir/nobody"
    mkdir -m 700 "$home"
    chown nobody:nogroup "$home"
    mkdir -m 755 "$dir/bin"
    install -m 755 "$bench" "$shim" "$dir/bin/"
    local rc=0
    bounded prlimit --rtprio=0 setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i -C "$home" PATH="$PATH" HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home" \
        DBUS_SYSTEM_BUS_ADDRESS="$address" LD_PRELOAD="$dir/bin/$(basename "$shim")" \
        "$dir/bin/$(basename "$bench")" "$edges" $scenario >"$dir/figures" || rc=1
    cat "$dir/figures"
    local lines granted
    lines=$(grep -c ' edges: ' "$dir/figures" || true)
    granted=$(grep -cE '^\[SCHED_RR [0-9]+ \(RealtimeKit\)\] .* edges: ' "$dir/figures" || true)
    if [ "$lines" -eq 0 ] || [ "$granted" -ne "$lines" ]; then
        echo "failed: RealtimeKit granted the port's thread its priority in $granted of $lines scenarios"
        rc=1
    fi
    stop_daemons
    return "$rc"
}

status=0
echo "== port thread at real-time priority where allowed (root or RLIMIT_RTPRIO, else the system's RealtimeKit)"
bounded env LD_PRELOAD="$shim" "$bench" "$edges" $scenario || status=1
echo "== port thread at real-time priority from RealtimeKit (user nobody, RLIMIT_RTPRIO 0)"
rtkit_run || status=1
echo "== port thread at normal priority (RACETIMER_REALTIME=0)"
bounded env RACETIMER_REALTIME=0 LD_PRELOAD="$shim" "$bench" "$edges" $scenario || status=1
exit $status
