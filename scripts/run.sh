#!/usr/bin/env bash
# Builds racetimer and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# A folder of its own: the test command's build keeps its tests.
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRACETIMER_BUILD_TESTS=OFF \
    -DRACETIMER_BUILD_BENCH=OFF
cmake --build build-run --target racetimer
exec build-run/racetimer
