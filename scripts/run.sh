#!/usr/bin/env bash
# Builds racetimer and starts it in a working folder of its own, ~/racetimer (or the folder
# named by RACETIMER_WORKDIR), so that the autosaved protocol (racetimer.txt) and the web report
# (racetimer.html) land there and not in the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# A folder of its own: the test command's build keeps its tests.
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRACETIMER_BUILD_TESTS=OFF \
    -DRACETIMER_BUILD_BENCH=OFF
cmake --build build-run --target racetimer
program=$PWD/build-run/racetimer
workdir=${RACETIMER_WORKDIR:-$HOME/racetimer}
mkdir -p "$workdir"
cd "$workdir"
exec "$program"
