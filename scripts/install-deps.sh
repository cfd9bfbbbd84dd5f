#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing racetimer need.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation xvfb xauth
    # Real parts the integration tests use: a browser for the web report, a print system with a
    # PDF printer and a PDF text extractor for the printed report.
    chromium cups printer-driver-cups-pdf poppler-utils
    # The fuzz targets: clang with its sanitizer and libFuzzer runtimes.
    clang libclang-rt-dev
    # The office exports' integration tests: LibreOffice Writer and Calc, run headless through
    # the python3-uno bridge.
    libreoffice-calc-nogui libreoffice-writer-nogui python3-uno
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
