#!/usr/bin/env bash
# Installs the Debian 12 packages that one of the commands needs, and only those missing:
#
#   scripts/install-deps.sh [run|bench|fuzz|package|test]
#
#   run      building and running the program (the default; scripts/run.sh)
#   bench    run + Google Benchmark (scripts/bench.sh)
#   fuzz     run + clang with its sanitizer and libFuzzer runtimes (scripts/fuzz.sh)
#   package  run + the tools that build and check the Debian package (scripts/package-test.sh)
#   test     everything the tests use: a browser, a print system, clang, LibreOffice, D-Bus
#            with polkit and RealtimeKit (scripts/test.sh)
#
# Nothing the machine has is taken away: a package whose installation would make apt remove an
# installed one is left out (and named). LibreOffice comes with windows (libreoffice-calc,
# libreoffice-writer) unless the variant without windows (-nogui) is installed already; that one
# is kept, and the tests that need the office's windows skip.
set -euo pipefail

mode=${1:-run}

run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    qt6-httpserver-dev qt6-websockets-dev
    fonts-liberation
    # Qt's German texts for its own dialogs and buttons ("Abbrechen", "Suchen in:").
    qt6-translations-l10n
    # The QR code of the live results' address.
    libqrencode-dev
)
# The display benchmarks draw on an X server of their own.
bench_packages=(libbenchmark-dev xvfb xauth)
# The fuzz targets: clang with its sanitizer and libFuzzer runtimes.
fuzz_packages=(clang libclang-rt-dev)
package_packages=(dpkg-dev lintian)
test_packages=(
    libgtest-dev libgmock-dev "${bench_packages[@]}" "${fuzz_packages[@]}"
    # The three builds of the test command (plain, ASan, TSan) compile through a cache, so a
    # second run or a second checkout compiles only what changed.
    ccache
    # An X server for the office's windows in the tests.
    xvfb xauth
    # Real parts the integration tests use: a browser for the web report, a print system with a
    # PDF printer and a PDF text extractor for the printed report.
    chromium cups printer-driver-cups-pdf poppler-utils
    # The office exports' integration tests: LibreOffice Writer and Calc through the python3-uno
    # bridge (the office's own packages are chosen below).
    python3-uno
    # Real-time priority from RealtimeKit: a private bus for the stand-in service, and the real
    # daemon with polkit on a system bus of the test's own.
    dbus-daemon polkitd rtkit
)

case "$mode" in
run) packages=("${run_packages[@]}") ;;
bench) packages=("${run_packages[@]}" "${bench_packages[@]}") ;;
fuzz) packages=("${run_packages[@]}" "${fuzz_packages[@]}") ;;
package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: $0 [run|bench|fuzz|package|test]" >&2
    exit 2
    ;;
esac

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# An office part counts as there in either variant. Where any part without windows is installed,
# the missing parts come without windows too: the two variants of the office's core conflict.
if [ "$mode" = test ]; then
    variant=""
    if installed libreoffice-core-nogui; then variant=-nogui; fi
    for part in libreoffice-calc libreoffice-writer; do
        if ! installed "$part" && ! installed "$part-nogui"; then
            packages+=("$part$variant")
        fi
    done
fi

missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update

# The packages apt would remove to install the given ones ("Remv" lines of a dry run).
removals() {
    LC_ALL=C apt-get -s install --no-install-recommends "$@" 2>/dev/null |
        awk '$1 == "Remv" { print $2 }' || true
}

if [ -n "$(removals "${missing[@]}")" ]; then
    # Find the packages that cause a removal and leave them out.
    keep=()
    for p in "${missing[@]}"; do
        removed=$(removals "$p")
        if [ -n "$removed" ]; then
            echo "install-deps: $p is left out: installing it would remove" $removed >&2
        else
            keep+=("$p")
        fi
    done
    missing=("${keep[@]}")
    [ ${#missing[@]} -eq 0 ] && exit 0
    removed=$(removals "${missing[@]}")
    if [ -n "$removed" ]; then
        echo "install-deps: nothing installed: together the packages would remove" $removed >&2
        exit 1
    fi
fi
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
