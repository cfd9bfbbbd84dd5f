// simadapter-ctl: switches the simulated USB adapter from a shell, for trying the program by
// hand. Commands run in the order given; each line change prints its CLOCK_BOOTTIME stamp.

#include "support/SimulatedAdapter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {
constexpr const char* kUsage =
    "usage: simadapter-ctl CONTROL-FILE COMMAND...\n"
    "  create               a fresh adapter (also made when the file holds none)\n"
    "  status               lines, what the program set, open or not\n"
    "  dsr|cts|dcd|ring on|off\n"
    "  pulse MS             DSR to the other level and back after MS milliseconds\n"
    "  sleep MS\n"
    "  wait-blocked [MS]    until the program waits for a line change (default 10000 ms)\n"
    "  unplug | plug\n";

// Finds out by attaching: an exception from the constructor means the file holds no adapter. The
// probe is destroyed on return, before main makes its own.
bool holdsAdapter(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    try {
        SimulatedAdapter probe(path, SimulatedAdapter::Mode::Attach);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Each value comes from a call of its own, so the line is no single snapshot while another process
// changes the adapter.
void printStatus(const SimulatedAdapter& a) {
    std::printf("dsr=%d cts=%d dsr-changes=%u dtr=%d rts=%d open=%d exclusive=%d "
                "low-latency=%d waiting=%d\n",
                a.dsr(), a.cts(), a.dsrChanges(), a.dtr(), a.rts(), a.isOpen(), a.exclusive(),
                a.lowLatency(), a.waiters());
}

// The return value says whether the word was valid; on is written either way and is false for a
// bad word.
bool parseLevel(const char* word, bool& on) {
    const std::string w = word;
    on = w == "on" || w == "1";
    return on || w == "off" || w == "0";
}

// The whole word must be a number: "250" passes, while "250ms" stops at the m, and "" and "-5"
// fail too. ms may be overwritten even on failure, so use it only after true.
bool parseMs(const char* word, long& ms) {
    char* end = nullptr;
    ms = std::strtol(word, &end, 10);
    return end != word && *end == '\0' && ms >= 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string path = argv[1];
    try {
        // Decided once, before the loop, since Create replaces what the file held. With a leading
        // create the file is not probed at all.
        const bool fresh = std::string(argv[2]) == "create" || !holdsAdapter(path);
        SimulatedAdapter adapter(path, fresh ? SimulatedAdapter::Mode::Create
                                             : SimulatedAdapter::Mode::Attach);
        for (int i = 2; i < argc; ++i) {
            const std::string cmd = argv[i];
            const bool hasArg = i + 1 < argc;
            bool on = false;
            long ms = 0;
            if (cmd == "create") {
                // A leading create was already carried out by the constructor above.
                continue;
            } else if (cmd == "status") {
                printStatus(adapter);
            } else if ((cmd == "dsr" || cmd == "cts" || cmd == "dcd" || cmd == "ring") && hasArg &&
                       parseLevel(argv[i + 1], on)) {
                // Steps over the argument, so that the loop's own increment lands on the next
                // command: in "dsr on status" i goes from 2 to 3 here and then to 4.
                ++i;
                const std::int64_t stamp = cmd == "dsr"   ? adapter.setDsr(on)
                                           : cmd == "cts" ? adapter.setCts(on)
                                           : cmd == "dcd" ? adapter.setDcd(on)
                                                          : adapter.setRing(on);
                std::printf("%s %s %lld\n", cmd.c_str(), on ? "on" : "off",
                            static_cast<long long>(stamp));
            } else if (cmd == "pulse" && hasArg && parseMs(argv[i + 1], ms)) {
                ++i;
                // The pulse is relative to the present level: with DSR on it prints off and then
                // on, with DSR off the reverse. Both lines are printed after the second switch, so
                // printing does not lengthen the pulse.
                const bool level = adapter.dsr();
                const std::int64_t first = adapter.setDsr(!level);
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                const std::int64_t second = adapter.setDsr(level);
                std::printf("dsr %s %lld\ndsr %s %lld\n", level ? "off" : "on",
                            static_cast<long long>(first), level ? "on" : "off",
                            static_cast<long long>(second));
            } else if (cmd == "sleep" && hasArg && parseMs(argv[i + 1], ms)) {
                ++i;
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            } else if (cmd == "wait-blocked") {
                long timeout = 10000;
                // The argument is optional. In "wait-blocked 500 status" the 500 is consumed; in
                // "wait-blocked status" the word is no number, so it stays the next command and
                // the default holds.
                if (hasArg && parseMs(argv[i + 1], ms)) {
                    timeout = ms;
                    ++i;
                }
                if (!adapter.waitForWaiter(std::chrono::milliseconds(timeout))) {
                    std::fprintf(stderr, "simadapter-ctl: nobody waited within %ld ms\n", timeout);
                    // Ends the run, so later commands, which may count on a blocked waiter, are
                    // not carried out. Exit code 1 is a failure at run time, 2 a wrong command
                    // line.
                    return 1;
                }
            } else if (cmd == "unplug") {
                adapter.unplug();
            } else if (cmd == "plug") {
                adapter.plugIn();
            } else {
                // A known command with a missing or malformed argument ends here too, as its
                // condition above fails. Commands before it have already taken effect.
                std::fprintf(stderr, "simadapter-ctl: bad command at '%s'\n%s", cmd.c_str(),
                             kUsage);
                return 2;
            }
            // Into a pipe or file stdout is buffered in blocks; flushing lets a reader see a stamp
            // before a following sleep or wait begins.
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "simadapter-ctl: %s\n", e.what());
        return 1;
    }
    return 0;
}
