# Sourced by the benchmarks' run scripts: the load their figures are taken beside.
#   start_machine_load ROOT
# starts a compile of the program in ROOT, again and again with a job per core, and a busy loop
# on every core, each in a process group of its own, and waits 5 s for them to get going. It
# appends the groups to the caller's array load_pids and its scratch folder to the caller's array
# folders; the caller's clean-up kills the groups (kill -- -PID) and removes the folders.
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
