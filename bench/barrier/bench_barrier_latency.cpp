// Light-barrier latency through the real window: a simulated DSR edge is stamped where the serial
// backend hands it out; the stamp is compared with the moment the tick that START or STOP writes
// was read (on the port's event thread, when it sees the edge). The race clock runs (10 ms ticks)
// and a protocol of 1,000 competitors and more is ranked after every STOP. Prints p50, p99 and the
// maximum over the edges.
#include "app/Cp1252.h"
#include "app/RaceTimerApplication.h"
#include "app/TFormMain.h"
#include "barrier/LightBarrier.h"
#include "barrier/SerialLine.h"
#include "support/FakeBootId.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/SystemTickCounter.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <time.h>
#include <vector>

namespace {
std::int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Stamps each edge when the backend returns it to the port's event thread.
class StampingLine : public FakeSerialLine {
public:
    WaitResult waitForDsrChange() override {
        WaitResult r = FakeSerialLine::waitForDsrChange();
        if (r.kind == Wait::Changed)
            edgeNs.store(nowNs());
        return r;
    }
    std::atomic<std::int64_t> edgeNs{0};
};

// The real tick counter, stamping each reading (the clocks read it too, every 10 ms; the port's
// event thread reads it when it sees an edge).
class StampingTicks : public TickCounter {
public:
    struct Reading {
        std::int32_t tick;
        std::int64_t ns;
    };
    std::int32_t now() const override {
        const std::int64_t ns = nowNs();
        const std::int32_t tick = real.now();
        const std::lock_guard<std::mutex> guard(mutex);
        readings.push_back({tick, ns});
        return tick;
    }
    void clear() {
        const std::lock_guard<std::mutex> guard(mutex);
        readings.clear();
    }
    // When the command read the tick it wrote: the first reading of that value after the edge.
    std::int64_t readingOf(std::int32_t tick, std::int64_t afterNs) const {
        const std::lock_guard<std::mutex> guard(mutex);
        for (const Reading& r : readings)
            if (r.ns >= afterNs && r.tick == tick)
                return r.ns;
        return -1;
    }
    SystemTickCounter real;
    mutable std::mutex mutex;
    mutable std::vector<Reading> readings;
};
// Runs the event loop (sleeping in it, as the program does) until done holds or the guard ends.
// QTest::qWaitFor would sleep outside the loop between its checks and add that to the latency.
template <typename Pred> bool spinUntil(Pred done, int guardMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(guardMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    RaceTimerApplication app(argc, argv);
    const int edges = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    StampingTicks ticks;
    FakeShell shell;
    FakeHelp help;
    FakeYesNoQuestion question;
    FakeRegistry registry;
    FakeFileDialogs dialogs;
    StampingLine line;
    registry.keys[{RegistryHive::CurrentUser, "software\\t"}] = {{"port", 5}, {"alg", 0}};
    line.present = {5};
    // Recovery writes on, as in the program: every START and STOP hands a snapshot over.
    FakeBootId bootId;
    TFormMain form(FormServices{ticks, shell, help, question, registry, dialogs, line,
                                ToCp1252(dir.filePath("T")), dir.filePath("recovery"), &bootId});
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    if (!line.isOpen) {
        std::fprintf(stderr, "the simulated port did not open\n");
        return 1;
    }
    // Both LEDs armed; 1,000 competitors on the course.
    form.barrier().LedStopClick();
    for (int i = 0; i < 1000; ++i)
        form.race().mStartClick();

    std::vector<double> latencyUs;
    latencyUs.reserve(static_cast<std::size_t>(edges));
    std::uint32_t status = 0;
    for (int i = 0; i < edges; ++i) {
        // Alternate: a STOP of the first runner (ranking the whole protocol), then a START on
        // the spare row.
        const bool stop = i % 2 == 0;
        form.table().SelectRow(stop ? 1 : form.table().RowCount() - 1);
        if (stop && !form.race().enabled(RaceButton::Stop))
            form.table().SelectRow(form.table().FindRow(2, ""));
        // The 50 ms lock-out after the last trigger passes, as between two competitors.
        spinUntil([&] { return !form.race().lockedOutAt(ticks.real.now()); }, 1000);
        // An edge that does not trigger, then one that does.
        status = 0;
        line.pushEvent(status);
        spinUntil([&] { return line.eventsQueued() == 0 && line.waiting; }, 5000);
        ticks.clear();
        const int rowsBefore = form.table().RowCount();
        const std::int32_t stopBefore = form.race().StopTick();
        status = ModemStatus::MS_DSR_ON;
        line.pushEvent(status);
        const bool handled = spinUntil(
            [&] {
                return stop ? form.race().StopTick() != stopBefore
                            : form.table().RowCount() > rowsBefore;
            },
            5000);
        if (!handled) {
            std::fprintf(stderr, "edge %d was not handled\n", i);
            return 1;
        }
        const std::int32_t tick = stop ? form.race().StopTick() : form.race().StartTick();
        const std::int64_t readNs = ticks.readingOf(tick, line.edgeNs.load());
        if (readNs < 0) {
            std::fprintf(stderr, "edge %d: no tick reading after the edge\n", i);
            return 1;
        }
        latencyUs.push_back(static_cast<double>(readNs - line.edgeNs.load()) / 1000.0);
        // Let the clock tick now and then, as it would between two competitors.
        if (i % 50 == 0)
            QTest::qWait(15);
    }
    std::sort(latencyUs.begin(), latencyUs.end());
    const auto at = [&](double q) {
        return latencyUs[static_cast<std::size_t>(q * static_cast<double>(latencyUs.size() - 1))];
    };
    std::printf("DSR edge to tick read over %d edges (%d rows at the end, recovery writes on): "
                "p50 %.0f us, p99 %.0f us, max %.0f us\n",
                edges, form.table().RowCount() - 1, at(0.5), at(0.99), latencyUs.back());
    form.FormDestroy();
    return 0;
}
