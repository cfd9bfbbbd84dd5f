#!/usr/bin/env bash
# Builds racetimer and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRACETIMER_BUILD_TESTS=OFF \
    -DRACETIMER_BUILD_BENCH=OFF
cmake --build build --target racetimer
exec build/racetimer
