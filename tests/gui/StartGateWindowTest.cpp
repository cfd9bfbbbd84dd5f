// A time trial with a start gate through the real window, the real serial backend and the real
// tick counter, on the simulated USB adapter (the test runs with its library preloaded): the
// start photocell on CTS, the finish photocell on DSR, no key pressed.

#include "app/RaceSession.h"
#include "barrier/LightBarrier.h"
#include "gui/RaceWindow.h"
#include "journal/JournalEntry.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/PosixSerialLine.h"
#include "support/ApplicationErrorsTo.h"
#include "support/CurrentDirScope.h"
#include "support/EventLoopGuard.h"
#include "support/FakeBootId.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeShell.h"
#include "support/FakeYesNoQuestion.h"
#include "support/RecordingErrorReport.h"
#include "support/SimulatedAdapter.h"
#include "support/WindowControls.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/TickCounter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// Every stored value up to the start gate, so that the reading reaches it: COM5 = /dev/ttyUSB0,
// the finish line "Ein", the start gate on CTS "Ein".
FakeRegistry::Values gateSettings() {
    return {{"port", 5},      {"alg", 0},       {"left", 40},        {"top", 30},
            {"width", 792},   {"height", 392},  {"sound", 1},        {"c1", 0},
            {"c2", 0x00FFFF}, {"c3", 0x404040}, {"acc", 2},          {"c4", 0x00FF00},
            {"filterind", 2}, {"startline", 1}, {"startpolarity", 0}};
}

// The beam broken for 20 ms; returns the moment it broke (CLOCK_BOOTTIME, the tick's clock).
std::int64_t breakBeam(SimulatedAdapter& adapter, bool startLine) {
    const std::int64_t at = startLine ? adapter.setCts(true) : adapter.setDsr(true);
    std::this_thread::sleep_for(20ms);
    startLine ? adapter.setCts(false) : adapter.setDsr(false);
    return at;
}
} // namespace

TEST(StartGateWindow, ATimeTrialRunsWithNoKeyPressed) {
    if (!SimulatedAdapter::preloaded())
        GTEST_SKIP() << "the simulated adapter's library is not preloaded (run it by ctest)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CurrentDirScope inDir(dir.path());
    const std::string control = dir.filePath("adapter").toStdString();
    ::setenv("RACETIMER_SIM_ADAPTER", control.c_str(), 1);
    SimulatedAdapter adapter(control);

    RecordingErrorReport errors;
    ApplicationErrorsTo appErrors(errors);
    SystemTickCounter ticks;
    FakeShell shell;
    FakeHelp help;
    FakeYesNoQuestion question;
    FakeRegistry registry;
    registry.keys[{RegistryHive::CurrentUser, "software\\racetimer"}] = gateSettings();
    FakeFileDialogs dialogs;
    FakeBootId bootId;
    PosixSerialLine line;
    SessionServices services{ticks,
                             shell,
                             help,
                             question,
                             registry,
                             dialogs,
                             line,
                             dir.filePath("racetimer"),
                             dir.filePath("recovery"),
                             &bootId};
    services.errorReport = &errors;
    RaceSession session(services);
    RaceWindow& window = session.window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(adapter.isOpen());
    ASSERT_TRUE(adapter.waitForWaiter(10s));
    const WindowControls ui(window);
    // Both lines armed as the port opened.
    EXPECT_TRUE(ui.startLed->isVisible());
    EXPECT_EQ(session.barrier().ledKind(BarrierLed::Start), LedKind::Green);
    EXPECT_EQ(session.barrier().ledKind(BarrierLed::Stop), LedKind::Green);

    // The start list, loaded with the window's button.
    QFile list(dir.filePath("startliste.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("21\r\n4\r\n17\r\n");
    list.close();
    dialogs.openAnswers.push_back(list.fileName());
    ui.loadListButton->click();
    ProtocolTable& table = session.table();
    ASSERT_EQ(table.getCell(ProtocolTable::kColNumber, 1), "21");

    // 21 and 4 start, 21 finishes, 17 starts, 4 and 17 finish: starts and finishes interleave.
    struct Beam {
        bool start;
        const char* number; // whom it starts or stops
    };
    const Beam beams[] = {{true, "21"}, {true, "4"},  {false, "21"},
                          {true, "17"}, {false, "4"}, {false, "17"}};
    // The tick the port stamped on each edge that gave a START or a STOP, in order.
    std::vector<std::int32_t> edgeTicks;
    QObject::connect(&session.race(), &RaceControl::journalEntry, [&](const JournalEntry& e) {
        if (e.event == JournalEvent::BarrierEdge &&
            (e.fate == EdgeFate::Start || e.fate == EdgeFate::Stop))
            edgeTicks.push_back(e.tick);
    });
    std::map<std::string, std::int64_t> startAt;
    std::map<std::string, std::int64_t> finishAt;
    std::map<std::string, std::int32_t> startTick;
    std::map<std::string, std::int32_t> finishTick;
    for (const Beam& b : beams) {
        const std::int64_t at = breakBeam(adapter, b.start);
        (b.start ? startAt : finishAt)[b.number] = at;
        // The window takes the edges while it runs its event loop, as the program does.
        const int finishedBefore = static_cast<int>(finishAt.size()) - (b.start ? 0 : 1);
        ASSERT_TRUE(processUntil(
            [&] {
                int started = 0;
                int finished = 0;
                for (int r = 1; r < table.rowCount(); ++r) {
                    started += table.getCell(ProtocolTable::kColTick, r).empty() ? 0 : 1;
                    finished += table.getCell(ProtocolTable::kColTime, r).empty() ? 0 : 1;
                }
                return started == static_cast<int>(startAt.size()) &&
                       finished == finishedBefore + (b.start ? 0 : 1);
            },
            20000))
            << (b.start ? "start of " : "finish of ") << b.number;
        ASSERT_FALSE(edgeTicks.empty());
        (b.start ? startTick : finishTick)[b.number] = edgeTicks.back();
        // Never before the beam broke (a stamp's lateness is the benchmark's business).
        EXPECT_GE(tickDiff(edgeTicks.back(), SimulatedAdapter::tickOf(at)), 0);
        std::this_thread::sleep_for(150ms); // well past the line's lock-out
    }

    // Every time is exactly its finish edge's tick minus its start edge's tick, the ticks the
    // port's thread stamped the moment it saw each edge.
    for (const auto& [number, start] : startTick) {
        SCOPED_TRACE(number);
        const int row = table.findRow(ProtocolTable::kColNumber, number);
        ASSERT_GT(row, 0);
        ASSERT_FALSE(table.getCell(ProtocolTable::kColTime, row).empty());
        EXPECT_EQ(table.getCell(ProtocolTable::kColTick, row),
                  std::to_string(tickDiff(finishTick[number], start)));
    }
    EXPECT_TRUE(errors.texts.empty());
    session.shutDown();
    ::unsetenv("RACETIMER_SIM_ADAPTER");
}
