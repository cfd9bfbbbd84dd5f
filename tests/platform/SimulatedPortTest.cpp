// The serial component on the real POSIX backend and the simulated USB adapter: what the port's
// thread makes of DSR changes that come while the UI thread handles nothing.

#include "barrier/SerialPortWatcher.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/PosixSerialLine.h"
#include "support/EventLoopGuard.h"
#include "support/RecordingErrorReport.h"
#include "support/SimulatedAdapter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
using namespace std::chrono_literals;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "barrier_sim_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
} // namespace

TEST(SimulatedPort, EveryChangeInABusySpellIsAnEdgeWithItsOwnTick) {
    if (!SimulatedAdapter::preloaded())
        GTEST_SKIP() << "the simulated adapter's library is not preloaded (run it by ctest)";
    application();
    const std::string control = (std::filesystem::temp_directory_path() /
                                 ("racetimer-simport-" + std::to_string(::getpid())))
                                    .string();
    ::setenv("RACETIMER_SIM_ADAPTER", control.c_str(), 1);
    {
        SimulatedAdapter adapter(control);
        PosixSerialLine line;
        SystemTickCounter ticks;
        RecordingErrorReport portErrors;
        SerialPortWatcher port(line, ticks, portErrors);
        std::vector<LineEdge> edges;
        QObject::connect(&port, &SerialPortWatcher::edgeSeen,
                         [&](const LineEdge& e) { edges.push_back(e); });
        port.setPort(5);
        port.open();
        ASSERT_TRUE(adapter.waitForWaiter(10s));

        // The beam broken twice while this (the UI) thread is busy elsewhere.
        std::vector<std::int64_t> stamps;
        for (bool on : {true, false, true, false}) {
            stamps.push_back(adapter.setDsr(on));
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(adapter.waitForWaiter(10s));
        EXPECT_TRUE(edges.empty());

        ASSERT_TRUE(processUntil([&] { return edges.size() >= 4; }));
        ASSERT_EQ(edges.size(), 4u);
        for (std::size_t i = 0; i < edges.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(edges[i].dsrOn(), i % 2 == 0);
            // Never before the change happened, and in the order they happened.
            EXPECT_GE(tickDiff(edges[i].tick, SimulatedAdapter::tickOf(stamps[i])), 0);
            if (i > 0) {
                EXPECT_GE(tickDiff(edges[i].tick, edges[i - 1].tick), 0);
            }
        }

        // Pulled out: the port fails once, after the edges it saw.
        int failures = 0;
        QObject::connect(&port, &SerialPortWatcher::failed,
                         [&](const SerialLineError&) { ++failures; });
        adapter.unplug();
        ASSERT_TRUE(processUntil([&] { return !port.connected(); }));
        EXPECT_EQ(failures, 1);
    }
    ::unsetenv("RACETIMER_SIM_ADAPTER");
    std::filesystem::remove(control);
}
