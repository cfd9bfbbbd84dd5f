// The light barrier end to end: the real window and the real serial backend on the simulated USB
// adapter (run under LD_PRELOAD with the racetimer_simadapter library, bench/barrier/run.sh does
// it). Another thread switches the adapter's DSR line like a barrier whose beam is broken for
// 40 ms every 70 ms and stamps each edge at its source (CLOCK_BOOTTIME, the clock the tick
// counter reads). The protocol then shows what the program made of every edge: a START or STOP
// missing is a lost edge; the tick written minus the edge's millisecond is its latency.
//
//   starts    1,000 competitors started by the barrier
//   finishes  1,000 competitors started by key, then stopped by the barrier
//   busy      the same while the window is busy for 2 s at a time (every edge in that spell
//             must still be taken with its own tick)
//   gate      a time trial with a start gate on CTS: 1,000 competitors started by the start
//             photocell and stopped by the finish photocell (DSR), start and finish edges
//             interleaved 70 ms apart, five competitors on the course at a time; the starts' and
//             the finishes' figures apart
//   selected  five competitors on the course and the operator's selection on a finished one (he
//             clicked it to read the time), then finish edges on DSR: each one stops a competitor
//             or is kept as an open finish time, with its own tick; both are counted, and an edge
//             that became neither is lost
//
// bench_barrier_edges [EDGES [starts|finishes|busy|gate|selected]]
//                     [--live-port P [--live-clients N]]
//
// Prints one line per scenario (two for gate), each with the port thread's priority and who
// granted it (the process's limit or RealtimeKit) and the edge source's. Exit status 1 when an
// edge was lost.
#include "app/RaceSession.h"
#include "barrier/LightBarrier.h"
#include "barrier/SerialPortWatcher.h"
#include "base/StrictInt.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "live/LiveBeside.h"
#include "platform/SystemSerialLine.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/RealtimeKitClient.h"
#include "support/FakeBootId.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeShell.h"
#include "support/FakeYesNoQuestion.h"
#include "support/SimulatedAdapter.h"
#include "support/ThreadNamed.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace {
void sleepUntilNs(std::int64_t ns) {
    timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Switches a line at its time; late keeps the most a switch came after its time. A source more
// than 20 ms late puts two breaks closer than the program's 50 ms lock-out: the edge lost then
// is the source's fault, not the program's.
template <class Switch> std::int64_t switchAt(std::int64_t at, std::int64_t& late, Switch line) {
    sleepUntilNs(at);
    const std::int64_t stamp = line();
    late = std::max(late, stamp - at);
    return stamp;
}

// The edge source's thread real-time: the barrier is hardware, its edges come on time whatever
// the machine does, so what is measured is the program's delay. SCHED_FIFO 30 where the limit
// allows it, above the port's thread; else from RealtimeKit, whose highest priority is the
// port's own. Returns what it got.
std::string raiseSourcePriority() {
    constexpr int kSourcePriority = 30;
    sched_param param{};
    param.sched_priority = kSourcePriority;
    const int e = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (e == 0)
        return "SCHED_FIFO " + std::to_string(kSourcePriority);
    if (e == EPERM) {
        const RealtimeKitClient::Answer answer =
            RealtimeKitClient().makeThreadRealtime(::gettid(), kSourcePriority);
        if (answer.granted)
            return "SCHED_RR " + std::to_string(answer.priority) + " (RealtimeKit)";
        // Without the service the limit is what refused.
        if (answer.refused != std::errc::no_such_file_or_directory)
            return "normal: " + answer.refused.message();
    }
    return "normal: " + std::error_code(e, std::generic_category()).message();
}

// The scheduling policy in force for this process's thread named name, -1 when there is none.
int policyOfThread(const std::string& name) {
    const pid_t thread = threadNamed(name);
    return thread != 0 ? sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK : -1;
}

// Start beam (CTS) and finish beam (DSR) broken for 20 ms each, alternately every 70 ms: start
// k at 140 k ms, the finish of competitor k five starts later (140 (k + 5) + 70 ms). Returns the
// source stamps of the starts' and the finishes' breaks.
void gatePulses(SimulatedAdapter& adapter, int count, std::vector<std::int64_t>& starts,
                std::vector<std::int64_t>& finishes, std::int64_t& late) {
    constexpr int kOnCourse = 5;
    starts.reserve(static_cast<std::size_t>(count));
    finishes.reserve(static_cast<std::size_t>(count));
    const std::int64_t first = SimulatedAdapter::bootTimeNs() + 100'000'000;
    for (int slot = 0; slot < 2 * (count + kOnCourse); ++slot) {
        const bool start = slot % 2 == 0;
        const int k = start ? slot / 2 : slot / 2 - kOnCourse;
        if (k < 0 || k >= count)
            continue;
        const std::int64_t at = first + std::int64_t{slot} * 70'000'000;
        if (start) {
            starts.push_back(switchAt(at, late, [&] { return adapter.setCts(true); }));
            switchAt(at + 20'000'000, late, [&] { return adapter.setCts(false); });
        } else {
            finishes.push_back(switchAt(at, late, [&] { return adapter.setDsr(true); }));
            switchAt(at + 20'000'000, late, [&] { return adapter.setDsr(false); });
        }
    }
}

// Beam broken (DSR on) for 40 ms every 70 ms, count times; returns the source stamps of the
// breaks. Runs on a thread of its own, on an absolute schedule, whatever the window does.
std::vector<std::int64_t> pulses(SimulatedAdapter& adapter, int count, std::int64_t& late) {
    std::vector<std::int64_t> breaks;
    breaks.reserve(static_cast<std::size_t>(count));
    // The first after the 50 ms lock-out of a START just before.
    std::int64_t next = SimulatedAdapter::bootTimeNs() + 100'000'000;
    for (int i = 0; i < count; ++i) {
        breaks.push_back(switchAt(next, late, [&] { return adapter.setDsr(true); }));
        switchAt(next + 40'000'000, late, [&] { return adapter.setDsr(false); });
        next += 70'000'000;
    }
    return breaks;
}

// Runs the event loop (sleeping in it, as the program does) until done holds or the guard ends.
// processEvents with a time would not sleep: it drops WaitForMoreEvents and spins a core.
template <typename Pred> bool spinUntil(Pred done, int guardMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > guardMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct Figures {
    int lost = 0;
    std::vector<std::int32_t> latencyMs;
    std::string note; // printed after the figures
};

void print(const char* name, int edges, Figures f) {
    std::sort(f.latencyMs.begin(), f.latencyMs.end());
    const auto at = [&](double q) {
        return f.latencyMs.empty() ? -1
                                   : f.latencyMs[static_cast<std::size_t>(
                                         q * static_cast<double>(f.latencyMs.size() - 1))];
    };
    std::printf("%-9s %d edges: %d lost; edge to tick p50 %d ms, p99 %d ms, max %d ms%s\n", name,
                edges, f.lost, at(0.5), at(0.99), f.latencyMs.empty() ? -1 : f.latencyMs.back(),
                f.note.c_str());
}

class Bench {
public:
    // startGate: every stored value up to the start gate, which watches CTS. livePort: the
    // session serves its live results there (every stored value up to it).
    Bench(const QString& folder, SimulatedAdapter& adapter, bool startGate = false,
          quint16 livePort = 0)
        : adapter_(adapter) {
        FakeRegistry::Values values{{"port", 5}, {"alg", 0}};
        if (startGate || livePort != 0)
            values = {{"port", 5},          {"alg", 0},
                      {"left", 40},         {"top", 30},
                      {"width", 792},       {"height", 392},
                      {"sound", 1},         {"c1", 0},
                      {"c2", 0xFFFF},       {"c3", 0x404040},
                      {"acc", 2},           {"c4", 0xFF00},
                      {"filterind", 2},     {"startline", startGate ? 1 : 0},
                      {"startpolarity", 0}, {"liveport", livePort}};
        registry_.keys[{RegistryHive::CurrentUser, "software\\racetimer"}] = values;
        line_ = makeSystemSerialLine();
        SessionServices services{
            .ticks = ticks_,
            .shell = shell_,
            .help = help_,
            .question = question_,
            .registry = registry_,
            .dialogs = dialogs_,
            .serialLine = *line_,
            .executablePath = QDir(folder).filePath("racetimer"),
            .recoveryFolder = QDir(folder).filePath("recovery"),
            .bootId = &bootId_,
            // The crowd of the live bench comes over the loopback; nothing else is served to.
            .liveOnLoopbackOnly = true,
        };
        // All of it from one address: its bound is the server's whole.
        services.liveLimits.maxPerAddress = services.liveLimits.maxConnections;
        form_ = std::make_unique<RaceSession>(services);
        form_->window().show();
    }
    ~Bench() { form_->shutDown(); }

    bool ready() {
        return QTest::qWaitForWindowExposed(&form_->window()) && adapter_.isOpen() &&
               adapter_.waitForWaiter(std::chrono::seconds(5));
    }
    // The port thread's priority, as granted; checked against what is in force at the end, as
    // RealtimeKit's watchdog takes it back from a thread that starves the machine.
    std::string realtime() const {
        const auto p = form_->barrier().waitPriority();
        if (!p)
            return "unknown";
        if (p->realtime) {
            const bool byKit = p->grantedBy == SerialLine::WaitPriority::Grant::RealtimeKit;
            std::string s = (byKit ? "SCHED_RR " : "SCHED_FIFO ") + std::to_string(p->priority) +
                            (byKit ? " (RealtimeKit)" : "");
            const int now = policyOfThread("racetimer-dsr");
            if (now != (byKit ? SCHED_RR : SCHED_FIFO))
                s += ", no longer in force";
            return s;
        }
        if (!p->refused)
            return "normal, not asked";
        return "normal: " + p->refused.message();
    }
    // The edge source's thread's priority in the last scenario, and how late its edges came at
    // most.
    std::string source() const {
        return source_ + ", up to " + std::to_string(sourceLateNs_ / 1'000'000) + " ms late";
    }

    // busyMs > 0: every 2.5 s the window's thread is busy for busyMs, as in a modal dialog or
    // an export.
    Figures starts(int count, int busyMs) {
        ProtocolTable& table = form_->table();
        const int firstRow = table.currentRow();
        const std::vector<std::int64_t> breaks =
            drive(count, busyMs, [&] { return table.rowCount() - 1 - (firstRow - 1) >= count; });
        std::vector<std::int32_t> taken;
        for (int row = firstRow; row < table.rowCount() - 1; ++row)
            if (const auto tick = tryStrToInt(table.getCell(ProtocolTable::kColTick, row)))
                taken.push_back(*tick);
        return align(taken, breaks);
    }

    Figures finishes(int count, int busyMs) {
        ProtocolTable& table = form_->table();
        form_->barrier().toggleStartLed(); // START disarmed
        form_->barrier().toggleStopLed();  // STOP armed
        std::vector<std::int32_t> startTicks;
        const int firstRow = table.currentRow();
        for (int i = 0; i < count; ++i) {
            form_->race().start();
            startTicks.push_back(strToInt(table.getCell(ProtocolTable::kColTick, firstRow + i)));
        }
        std::vector<std::string> numbers;
        for (int i = 0; i < count; ++i)
            numbers.push_back(table.getCell(ProtocolTable::kColNumber, firstRow + i));
        table.selectRow(firstRow);
        const std::vector<std::int64_t> breaks = drive(count, busyMs, [&] {
            return table.findRow(ProtocolTable::kColTime, "") >= table.rowCount() - 1;
        });
        // Finishers in the order they finished: their stop ticks, start plus time.
        std::vector<std::int32_t> stops;
        for (int i = 0; i < count; ++i) {
            const int row =
                table.findRow(ProtocolTable::kColNumber, numbers[static_cast<std::size_t>(i)]);
            if (row < 0 || table.getCell(ProtocolTable::kColTime, row).empty())
                continue;
            const std::int32_t ms = strToInt(table.getCell(ProtocolTable::kColTick, row));
            stops.push_back(tickDiff(startTicks[static_cast<std::size_t>(i)], -ms));
        }
        std::sort(stops.begin(), stops.end(),
                  [](std::int32_t a, std::int32_t b) { return tickDiff(a, b) < 0; });
        return align(stops, breaks);
    }

    // The start gate's time trial; the figures of the starts and of the finishes. The ticks
    // are those race control journals for each START and STOP, in the order they were taken.
    std::pair<Figures, Figures> gate(int count) {
        std::vector<std::int32_t> startTicks;
        std::vector<std::int32_t> stopTicks;
        const QMetaObject::Connection taken = QObject::connect(
            &form_->race(), &RaceControl::journalEntry, [&](const JournalEntry& e) {
                if (e.event == JournalEvent::Start)
                    startTicks.push_back(e.tick);
                else if (e.event == JournalEvent::Stop)
                    stopTicks.push_back(e.tick);
            });
        std::vector<std::int64_t> starts;
        std::vector<std::int64_t> finishes;
        std::atomic<bool> finished{false};
        std::thread driver([&] {
            source_ = raiseSourcePriority();
            gatePulses(adapter_, count, starts, finishes, sourceLateNs_);
            finished = true;
        });
        spinUntil([&] { return finished.load(); }, count * 140 + 60000);
        driver.join();
        spinUntil([&] { return static_cast<int>(stopTicks.size()) >= count; }, 3000);
        QObject::disconnect(taken);
        return {align(startTicks, starts), align(stopTicks, finishes)};
    }

    // Five on the course, the selection on the one who finished before them; the ticks of the
    // STOPs and of the open finish times, as race control journals them, in the order taken.
    Figures selected(int count) {
        constexpr int kOnCourse = 5;
        ProtocolTable& table = form_->table();
        RaceControl& race = form_->race();
        form_->barrier().toggleStartLed(); // START disarmed
        form_->barrier().toggleStopLed();  // STOP armed
        const int firstRow = table.currentRow();
        for (int i = 0; i < kOnCourse + 1; ++i)
            race.start();
        table.selectRow(firstRow);
        race.stop();
        table.selectRow(firstRow); // the operator reads the finished one's time
        std::vector<std::int32_t> taken;
        int stopped = 0;
        int open = 0;
        const QMetaObject::Connection journaled =
            QObject::connect(&race, &RaceControl::journalEntry, [&](const JournalEntry& e) {
                if (e.event == JournalEvent::Stop)
                    ++stopped;
                else if (e.event == JournalEvent::OpenFinish)
                    ++open;
                else
                    return;
                taken.push_back(e.tick);
            });
        const std::vector<std::int64_t> breaks =
            drive(count, 0, [&] { return stopped + open >= count; });
        QObject::disconnect(journaled);
        std::sort(taken.begin(), taken.end(),
                  [](std::int32_t a, std::int32_t b) { return tickDiff(a, b) < 0; });
        Figures f = align(taken, breaks);
        f.note = " (" + std::to_string(stopped) + " stopped, " + std::to_string(open) +
                 " open finish times, " + std::to_string(race.openFinishTimes().size()) +
                 " waiting)";
        return f;
    }

private:
    // Pulses on another thread while this one runs the window (busy now and then).
    template <class Done> std::vector<std::int64_t> drive(int count, int busyMs, Done done) {
        std::vector<std::int64_t> breaks;
        std::atomic<bool> finished{false};
        std::thread driver([&] {
            source_ = raiseSourcePriority();
            breaks = pulses(adapter_, count, sourceLateNs_);
            finished = true;
        });
        QTimer busy;
        if (busyMs > 0) {
            QObject::connect(&busy, &QTimer::timeout, [busyMs] { QThread::msleep(busyMs); });
            busy.start(2500);
        }
        spinUntil([&] { return finished.load(); }, count * 70 + 60000);
        busy.stop();
        driver.join();
        spinUntil(done, 3000); // what is still queued
        return breaks;
    }

    // The ticks written, in the order they were taken, against the beam breaks: each tick
    // belongs to the latest break not after it; a break no tick belongs to was lost. A row
    // missing in the middle thus costs one edge, not a shift of all that follow.
    static Figures align(const std::vector<std::int32_t>& taken,
                         const std::vector<std::int64_t>& breaks) {
        Figures f;
        std::size_t b = 0;
        for (const std::int32_t tick : taken) {
            if (b >= breaks.size())
                break;
            while (b + 1 < breaks.size() &&
                   tickDiff(tick, SimulatedAdapter::tickOf(breaks[b + 1])) >= 0) {
                ++f.lost;
                ++b;
            }
            f.latencyMs.push_back(tickDiff(tick, SimulatedAdapter::tickOf(breaks[b])));
            ++b;
        }
        f.lost += static_cast<int>(breaks.size() - b);
        return f;
    }

    SimulatedAdapter& adapter_;
    std::string source_ = "not run";
    std::int64_t sourceLateNs_ = 0;
    SystemTickCounter ticks_;
    FakeShell shell_;
    FakeHelp help_;
    FakeYesNoQuestion question_;
    FakeRegistry registry_;
    FakeFileDialogs dialogs_;
    FakeBootId bootId_;
    std::unique_ptr<SerialLine> line_;
    std::unique_ptr<RaceSession> form_;
};
} // namespace

int main(int argc, char** argv) {
    if (!SimulatedAdapter::preloaded()) {
        std::fprintf(stderr, "start it with LD_PRELOAD naming the racetimer_simadapter library "
                             "(bench/barrier/run.sh does)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // --live-port P [--live-clients N]: the session serves its live results on port P, and
    // each scenario waits for N browsers (default 200) on it first, from bench_live_load
    // (bench/live/run.sh starts it). One scenario a run then: the server goes with its session.
    std::vector<std::string> args;
    quint16 livePort = 0;
    int liveClients = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--live-port" && i + 1 < argc)
            livePort = static_cast<quint16>(std::atoi(argv[++i]));
        else if (arg == "--live-clients" && i + 1 < argc)
            liveClients = std::atoi(argv[++i]);
        else
            args.push_back(arg);
    }
    const int count = !args.empty() ? std::atoi(args[0].c_str()) : 1000;
    RaceTimerApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const std::string control = dir.filePath("adapter").toStdString();
    ::setenv("RACETIMER_SIM_ADAPTER", control.c_str(), 1);
    SimulatedAdapter adapter(control);

    int lost = 0;
    // With the live results on: the browsers on the server once it is up, for the line.
    const auto liveCrowd = [&]() -> std::string {
        if (livePort == 0)
            return "";
        return "[live: " + std::to_string(waitForLiveClients(livePort, liveClients)) +
               " browsers on port " + std::to_string(livePort) + "] ";
    };
    auto run = [&](const char* name, auto scenario) {
        Bench bench(dir.path(), adapter, false, livePort);
        if (!bench.ready()) {
            std::fprintf(stderr, "%s: the window or the simulated port did not come up\n", name);
            std::exit(1);
        }
        const std::string crowd = liveCrowd();
        const Figures f = scenario(bench);
        std::printf("%s[%s] [source %s] ", crowd.c_str(), bench.realtime().c_str(),
                    bench.source().c_str());
        print(name, count, f);
        lost += f.lost;
    };
    const std::string only = args.size() > 1 ? args[1] : "";
    if (only.empty() || only == "starts")
        run("starts", [&](Bench& b) { return b.starts(count, 0); });
    if (only.empty() || only == "finishes")
        run("finishes", [&](Bench& b) { return b.finishes(count, 0); });
    if (only.empty() || only == "busy")
        run("busy", [&](Bench& b) { return b.finishes(count, 2000); });
    if (only.empty() || only == "selected")
        run("selected", [&](Bench& b) { return b.selected(count); });
    if (only.empty() || only == "gate") {
        Bench bench(dir.path(), adapter, true, livePort);
        if (!bench.ready()) {
            std::fprintf(stderr, "gate: the window or the simulated port did not come up\n");
            return 1;
        }
        const std::string crowd = liveCrowd();
        const auto [starts, finishes] = bench.gate(count);
        std::printf("%s[%s] [source %s] ", crowd.c_str(), bench.realtime().c_str(),
                    bench.source().c_str());
        print("gate start", count, starts);
        std::printf("%s[%s] [source %s] ", crowd.c_str(), bench.realtime().c_str(),
                    bench.source().c_str());
        print("gate stop", count, finishes);
        lost += starts.lost + finishes.lost;
    }
    return lost == 0 ? 0 : 1;
}
