#!/usr/bin/env bash
# Builds racetimer with all tests, runs each fuzz target briefly on its seeds, then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The print test needs a print system with a PDF printer: CUPS is started when it is not running,
# and a CUPS-PDF queue "PDF" is added and made the default unless another default is set. Its
# PDF-to-PostScript step uses pdftocairo, which keeps the text of the page extractable.
start_pdf_printer() {
    if ! lpstat -r 2>/dev/null | grep -qx "scheduler is running"; then
        "${sudo_cmd[@]}" /usr/sbin/cupsd || return 1
        for _ in $(seq 1 30); do
            lpstat -r 2>/dev/null | grep -qx "scheduler is running" && break
            sleep 0.5
        done
        lpstat -r 2>/dev/null | grep -qx "scheduler is running" || return 1
    fi
    "${sudo_cmd[@]}" lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
        -o pdftops-renderer-default=pdftocairo 2>/dev/null || return 1
    if ! lpstat -d 2>/dev/null | grep -q "destination:"; then
        "${sudo_cmd[@]}" lpadmin -d PDF || return 1
    fi
}
start_pdf_printer || echo "warning: no CUPS-PDF printer could be set up; the print test skips" >&2

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

# Each reader of outside input, fuzzed briefly from its committed seeds under ASan and UBSan.
scripts/fuzz.sh 2000

ctest --test-dir build --output-on-failure -j2
