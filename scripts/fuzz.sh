#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz and runs each of them.
#   scripts/fuzz.sh [RUNS [TARGET...]]
# RUNS: inputs per target (default 100000). The committed seeds in fuzz/corpus/<target> are
# read, never written; what a run finds grows build-fuzz/corpus/<target>. A crashing input is
# saved as build-fuzz/artifacts/<target>-crash-... and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-100000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(comma_list protocol_file start_list settings_file participant_list)

scripts/install-deps.sh fuzz
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/artifacts
# The targets write their input to a file for the readers; a memory file system keeps the
# settings writer's flush to disk from setting the pace.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
# ASan fills every new allocation with a pattern; the readers allocate a row per line, so the
# fill (it only makes a read of unset memory stand out) costs about a third of a run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0}
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    echo "fuzz_$t: $runs runs"
    "build-fuzz/fuzz_$t" -runs="$runs" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t-" \
        "build-fuzz/corpus/$t" "fuzz/corpus/$t" 2>"build-fuzz/fuzz_$t.log" || {
        tail -40 "build-fuzz/fuzz_$t.log" >&2
        echo "fuzz_$t failed; log: build-fuzz/fuzz_$t.log" >&2
        exit 1
    }
    grep -E '^(stat::number_of_executed_units|Done)' "build-fuzz/fuzz_$t.log" || true
done
