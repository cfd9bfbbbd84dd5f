# Sourced by the benchmarks' run scripts: the load their figures are taken beside.
#   loaded=$(machine_load_option "${1:-}"); shift "$loaded"
# takes the option --loaded from the script's arguments (1 when given, else 0).
#   start_machine_load ROOT
# starts a compile of the program in ROOT, again and again with a job per core, and a busy loop
# on every core, each in a process group of its own, and waits 5 s for them to get going. It
# appends the groups to the caller's array load_pids and its scratch folder to the caller's array
# folders.
#   stop_machine_load
# ends those groups, waits for them and removes the folders: the caller's clean-up on exit.
machine_load_option() {
    if [ "${1:-}" = "--loaded" ]; then echo 1; else echo 0; fi
}

start_machine_load() {
    local root=$1 scratch
    scratch=$(mktemp -d)
    folders+=("$scratch")
    setsid bash -c "while true; do rm -rf '$scratch/b'; cmake -S '$root' -B '$scratch/b' -G Ninja \
        -DRACETIMER_BUILD_TESTS=OFF -DRACETIMER_BUILD_BENCH=OFF >/dev/null 2>&1; \
        cmake --build '$scratch/b' -j$(nproc) >/dev/null 2>&1; done" &
    load_pids+=($!)
    for _ in $(seq 1 "$(nproc)"); do
        setsid bash -c 'while :; do :; done' &
        load_pids+=($!)
    done
    sleep 5
}

stop_machine_load() {
    for p in "${load_pids[@]}"; do kill -- "-$p" 2>/dev/null || true; done
    for p in "${load_pids[@]}"; do wait "$p" 2>/dev/null || true; done
    for f in "${folders[@]}"; do rm -rf "$f"; done
}
