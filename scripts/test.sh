#!/usr/bin/env bash
# Builds racetimer with all tests, runs each fuzz target briefly on its seeds, runs every test
# under ASan and UBSan, then every test of the plain build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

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

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer. A failure here
# fails the script, but the plain run below still comes last, so its summary ends the output.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRACETIMER_SANITIZE=ON \
    -DRACETIMER_BUILD_BENCH=OFF
cmake --build build-asan
sanitized=0
ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j2 || sanitized=$?
[ "$sanitized" -eq 0 ] || echo "error: tests failed under ASan/UBSan (build-asan)" >&2

ctest --test-dir build --output-on-failure -j2
exit "$sanitized"
