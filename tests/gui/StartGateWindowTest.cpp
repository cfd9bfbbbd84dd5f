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
#include "support/GateWindowFixture.h"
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
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
using namespace std::chrono_literals;

class StartGateWindow : public GateWindowFixture {
protected:
    void SetUp() override {
        GateWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        EXPECT_TRUE(ui->stopLed->isVisible());
        EXPECT_EQ(ui->startLed->kind(), LedKind::Green);
        EXPECT_EQ(ui->stopLed->kind(), LedKind::Green);
        // How the edges are stamped, in the tooltip of both.
        EXPECT_TRUE(ui->startLed->toolTip().startsWith(
            QStringLiteral("Lichtschranke an COM5: Zeitstempel mit ")))
            << ui->startLed->toolTip().toStdString();
        EXPECT_EQ(ui->stopLed->toolTip(), ui->startLed->toolTip());
    }
};
} // namespace

TEST_F(StartGateWindow, ATimeTrialRunsWithNoKeyPressed) {
    loadStartList("21\r\n4\r\n17\r\n");
    ProtocolTable& table = session->table();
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
    QObject::connect(&session->barrier(), &LightBarrier::journalEntry, [&](const JournalEntry& e) {
        if (e.event == JournalEvent::BarrierEdge &&
            (e.fate == EdgeFate::Start || e.fate == EdgeFate::Stop))
            edgeTicks.push_back(e.tick);
    });
    std::map<std::string, std::int64_t> startAt;
    std::map<std::string, std::int64_t> finishAt;
    std::map<std::string, std::int32_t> startTick;
    std::map<std::string, std::int32_t> finishTick;
    for (const Beam& b : beams) {
        const std::int64_t at = breakBeam(*adapter, b.start);
        (b.start ? startAt : finishAt)[b.number] = at;
        // The window takes the edges while it runs its event loop, as the program does.
        const int finishedBefore = static_cast<int>(finishAt.size()) - (b.start ? 0 : 1);
        ASSERT_TRUE(processUntil(
            [&] {
                return startedAndFinished() == std::pair{static_cast<int>(startAt.size()),
                                                         finishedBefore + (b.start ? 0 : 1)};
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
}

// F5 on a row chosen by hand moves the selection to the next row to be started; the gate's
// next start (of that very row) leaves the next finish to the earliest starter among those
// running, and every finish pulse then stops the one who started first.
TEST_F(StartGateWindow, AfterAStartByF5TheFinishesGoInStartOrder) {
    loadStartList("21\r\n4\r\n17\r\n");
    ProtocolTable& table = session->table();
    const auto pulse = [&](bool startLine, std::pair<int, int> after) {
        breakBeam(*adapter, startLine);
        EXPECT_TRUE(processUntil([&] { return startedAndFinished() == after; }, 20000))
            << (startLine ? "a start" : "a finish") << " is missing";
        std::this_thread::sleep_for(150ms); // well past the line's lock-out
    };
    pulse(true, {1, 0}); // 21
    ASSERT_EQ(selectedNumber(), "21");

    // 4 started by F5 on his row; the selection moves on to 17, not started.
    session->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&session->window()));
    ui->protocolGrid->setFocus();
    table.selectRow(table.findRow(ProtocolTable::kColNumber, "4"));
    QTest::keyClick(session->window().windowHandle(), Qt::Key_F5);
    ASSERT_EQ(startedAndFinished(), (std::pair{2, 0}));
    ASSERT_EQ(selectedNumber(), "17");
    std::this_thread::sleep_for(150ms);

    pulse(true, {3, 0}); // 17, the list's next
    EXPECT_EQ(selectedNumber(), "21") << "the earliest starter, not the one just started";
    EXPECT_TRUE(ui->stopItem->isEnabled());
    std::vector<std::string> finishOrder;
    for (int finished = 1; finished <= 3; ++finished) {
        const std::string selected = selectedNumber();
        pulse(false, {3, finished});
        if (!table
                 .getCell(ProtocolTable::kColTime,
                          table.findRow(ProtocolTable::kColNumber, selected))
                 .empty())
            finishOrder.push_back(selected);
    }
    EXPECT_EQ(finishOrder, (std::vector<std::string>{"21", "4", "17"}));
    EXPECT_TRUE(errors.texts.empty());
}
