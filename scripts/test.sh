#!/usr/bin/env bash
# Builds racetimer with all tests, runs each fuzz target briefly on its seeds, runs every test
# under ASan and UBSan, the tests that run threads under ThreadSanitizer, then every test of the
# plain build.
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

# The compiler cache serves every build below and every checkout: paths below this folder are
# taken as relative, and the build folder is left out of the key (a cached object's debug
# information may then name another checkout's folder).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Every option that decides what is built is named: a folder configured otherwise before (say
# without tests) is brought back to all tests, and ctest fails when it finds none.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRACETIMER_BUILD_TESTS=ON \
    -DRACETIMER_BUILD_BENCH=ON -DRACETIMER_SANITIZE=OFF -DRACETIMER_SANITIZE_THREAD=OFF \
    "${launcher[@]}"
cmake --build build

# Each reader of outside input, fuzzed briefly from its committed seeds under ASan and UBSan.
scripts/fuzz.sh 2000

failed=()

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer. A failure here
# fails the script, but the runs below still come, and the plain run comes last, so its summary
# ends the output.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRACETIMER_BUILD_TESTS=ON \
    -DRACETIMER_BUILD_BENCH=OFF -DRACETIMER_SANITIZE=ON -DRACETIMER_SANITIZE_THREAD=OFF \
    "${launcher[@]}"
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error -j2 || failed+=(ASan/UBSan)

# The tests that run threads (label "threads"), built with ThreadSanitizer: only those programs
# are built there. Tests that start a program fork a process with threads; the child only
# starts the program. Qt and glib are not built with the sanitizer: what they do inside is not
# judged (ignore_noninstrumented_modules), and tests/tsan.supp names the few places where
# racetimer's code meets an order that only Qt knows.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRACETIMER_BUILD_TESTS=ON \
    -DRACETIMER_BUILD_BENCH=OFF -DRACETIMER_SANITIZE=OFF -DRACETIMER_SANITIZE_THREAD=ON \
    "${launcher[@]}"
cmake --build build-tsan --target thread_tests
tsan_options=halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1
TSAN_OPTIONS="$tsan_options:suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --no-tests=error -j2 -L threads ||
    failed+=(TSan)

plain=0
ctest --test-dir build --output-on-failure --no-tests=error -j2 || plain=$?
for f in "${failed[@]}"; do
    echo "error: tests failed under $f" >&2
done
[ "$plain" -eq 0 ] && [ ${#failed[@]} -eq 0 ]
