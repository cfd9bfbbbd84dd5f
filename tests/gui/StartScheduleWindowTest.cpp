// The start schedule through the real window, the real serial backend and the real tick counter
// on the simulated USB adapter (the test runs with its library preloaded): the start gate on
// CTS, the finish photocell on DSR. The first start is three seconds after the session opens, the
// riders a few seconds apart; "Startmodus" and the windows come in through the stored settings.

#include "app/RaceSession.h"
#include "barrier/LightBarrier.h"
#include "base/WallClock.h"
#include "gui/RaceWindow.h"
#include "gui/dialogs/AssignFinishDialog.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/StartNoticeList.h"
#include "journal/JournalEntry.h"
#include "support/EventLoopGuard.h"
#include "support/GateWindowFixture.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartSchedule.h"
#include "timing/TickCounter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// A wall clock that runs with the tick counter from 09:59:57 on: the schedule's first start at
// 10:00:00 comes three seconds after it was made.
class RunningWallClock : public WallClock {
public:
    explicit RunningWallClock(const TickCounter& ticks) : ticks_(ticks), at_(ticks.now()) {}
    QDateTime now() const override {
        return QDateTime(QDate(2027, 1, 5), QTime(9, 59, 57)).addMSecs(tickDiff(ticks_.now(), at_));
    }

private:
    const TickCounter& ticks_;
    std::int32_t at_;
};

// The session opened by each test with its own "Startmodus", interval and windows.
class ScheduleWindow : public GateWindowFixture {
protected:
    void SetUp() override {}
    void open(StartMode mode, int interval, int windowBefore = 1, int windowAfter = 1) {
        mode_ = mode;
        interval_ = interval;
        windowBefore_ = windowBefore;
        windowAfter_ = windowAfter;
        wall = std::make_unique<RunningWallClock>(ticks);
        sessionWallClock = wall.get();
        GateWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RaceControl& race = session->race();
        QObject::connect(&race, &RaceControl::journalEntry,
                         [this](const JournalEntry& e) { journal.push_back(e); });
        QObject::connect(
            &session->barrier(), &LightBarrier::journalEntry, [this](const JournalEntry& e) {
                if (e.event == JournalEvent::BarrierEdge && e.fate && e.lineOn.value_or(false))
                    edges.push_back({e.tick, *e.fate});
            });
        loadStartList("1\r\n2\r\n3\r\n4\r\n");
        ASSERT_EQ(race.plannedStarts().size(), 4u);
        ASSERT_EQ(race.startMode(), mode);
        ASSERT_EQ(formatTimeOfDay(race.plannedStarts().front().timeOfDayMs), "10:00:00");
    }
    // With RACETIMER_SCREENSHOT_DIR set, the window as the operator sees it now.
    void keepPicture(const QString& name) {
        const QString folder = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            session->window().grab().save(folder + "/" + name + ".png");
    }
    FakeRegistry::Values storedSettings() const override {
        FakeRegistry::Values values = gateSettings();
        values.insert({{"liveport", 0},
                       {"finishassign", 0},
                       {"eventname", std::string()},
                       {"firststart", 36000},
                       {"startinterval", interval_},
                       {"startmode", static_cast<std::int32_t>(mode_)},
                       {"startwindowbefore", windowBefore_},
                       {"startwindowafter", windowAfter_}});
        return values;
    }

    std::int32_t planned(const std::string& number) const {
        const PlannedStart* p = session->race().plannedStartOf(number);
        EXPECT_NE(p, nullptr) << number;
        return p ? p->tick : 0;
    }
    // The event loop runs until the tick counter is at tick.
    void runUntil(std::int32_t tick) {
        ASSERT_TRUE(processUntil([&] { return tickDiff(ticks.now(), tick) >= 0; }, 30000));
    }
    // A beam broken at tick (the event loop runs until shortly before, the last steps wait on
    // the counter alone) and handled: what became of its edge, and the tick it was stamped.
    struct Edge {
        std::int32_t tick = 0;
        EdgeFate fate = EdgeFate::NoCommand;
    };
    Edge beamAt(std::int32_t tick, bool startLine) {
        processUntil([&] { return tickDiff(ticks.now(), tick - 30) >= 0; }, 30000);
        while (tickDiff(ticks.now(), tick) < 0)
            std::this_thread::yield();
        const std::size_t before = edges.size();
        breakBeam(*adapter, startLine);
        EXPECT_TRUE(processUntil([&] { return edges.size() > before; }, 20000));
        if (edges.size() <= before)
            return {};
        return edges[before];
    }
    // The beam broken now, past the lock-out of the one before.
    Edge beam(bool startLine) {
        std::this_thread::sleep_for(100ms);
        return beamAt(ticks.now(), startLine);
    }
    int rowOf(const std::string& number) const {
        return session->table().findRow(ProtocolTable::kColNumber, number);
    }
    std::string cell(int col, const std::string& number) const {
        return session->table().getCell(col, rowOf(number));
    }
    QString nextStart() const { return ui->find<ElidedLabel>("nextStartLabel")->text(); }
    QString countdown() const { return ui->find<QLabel>("nextStartCountdown")->text(); }
    bool nextStartShown() const { return ui->find<QFrame>("nextStartPanel")->isVisible(); }
    StartNoticeList* notices() const { return ui->find<StartNoticeList>("startNoticeList"); }
    QString rowToolTip(const std::string& number) const {
        QAbstractItemModel* model = ui->protocolGrid->model();
        return model
            ->data(model->index(rowOf(number) - 1, ProtocolTable::kColNumber), Qt::ToolTipRole)
            .toString();
    }
    // The key to the window, as the operator presses it.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        session->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&session->window()));
        QTest::keyClick(session->window().windowHandle(), k, m);
    }

    std::unique_ptr<RunningWallClock> wall;
    std::vector<JournalEntry> journal;
    std::vector<Edge> edges;

private:
    StartMode mode_ = StartMode::Free;
    std::int32_t interval_ = 0;
    std::int32_t windowBefore_ = 0;
    std::int32_t windowAfter_ = 0;
};
} // namespace

// "nach Plan": the program starts each rider at his planned tick by itself; the gate records
// departures, and one 2 s early is a "Frühstart" in the window, the row's tooltip and the
// journal; each time is the finish edge's tick minus the planned start.
TEST_F(ScheduleWindow, ByPlanRidersStartByThemselvesAndAnEarlyDepartureIsMarked) {
    open(StartMode::Planned, 3);
    if (IsSkipped() || HasFatalFailure())
        return;
    ProtocolTable& table = session->table();
    // The countdown to rider 1, second by second.
    ASSERT_TRUE(processUntil([&] { return nextStartShown(); }));
    EXPECT_EQ(nextStart(), "Nächster Start: Nr. 1 10:00:00");
    keepPicture("schedule-countdown");
    std::set<QString> counted;
    processUntil(
        [&] {
            counted.insert(countdown());
            return tickDiff(ticks.now(), planned("1") - 200) >= 0;
        },
        30000);
    EXPECT_TRUE(counted.count("noch 0:02") && counted.count("noch 0:01"))
        << counted.size() << " texts, the last " << countdown().toStdString();
    EXPECT_EQ(startedAndFinished(), (std::pair{0, 0})) << "nobody before his time";

    // Rider 1 starts by himself at his planned tick, and leaves in time.
    ASSERT_TRUE(processUntil([&] { return startedAndFinished().first == 1; }, 10000));
    EXPECT_EQ(cell(ProtocolTable::kColTick, "1"), std::to_string(planned("1")));
    ASSERT_TRUE(processUntil([&] { return nextStart() == "Nächster Start: Nr. 2 10:00:03"; }));
    EXPECT_EQ(beamAt(planned("1") + 100, true).fate, EdgeFate::Departure);

    // Rider 2 breaks the gate 2 s before his plan: "Frühstart"; he still starts on his plan.
    const Edge early = beamAt(planned("2") - 2000, true);
    EXPECT_EQ(early.fate, EdgeFate::EarlyStart);
    ASSERT_TRUE(processUntil([&] { return startedAndFinished().first == 2; }, 10000));
    EXPECT_EQ(cell(ProtocolTable::kColTick, "2"), std::to_string(planned("2")));

    // Rider 1 finishes; rider 3 starts by himself without touching the gate; 2 and 3 finish.
    beam(false);
    ASSERT_TRUE(processUntil([&] { return startedAndFinished().first == 3; }, 10000));
    EXPECT_EQ(cell(ProtocolTable::kColTick, "3"), std::to_string(planned("3")));
    beam(false);
    beam(false);
    ASSERT_EQ(startedAndFinished(), (std::pair{3, 3}));
    std::vector<std::int32_t> finishTicks;
    for (const Edge& e : edges)
        if (e.fate == EdgeFate::Stop)
            finishTicks.push_back(e.tick);
    ASSERT_EQ(finishTicks.size(), 3u);
    const char* finishOrder[] = {"1", "2", "3"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(finishOrder[i]);
        EXPECT_EQ(cell(ProtocolTable::kColTick, finishOrder[i]),
                  std::to_string(
                      tickDiff(finishTicks[static_cast<std::size_t>(i)], planned(finishOrder[i]))));
    }

    // The early one, as the window shows him.
    const Departure* departure = session->race().departureOf("2");
    ASSERT_NE(departure, nullptr);
    EXPECT_EQ(departure->offsetMs, tickDiff(early.tick, planned("2")));
    table.selectRow(rowOf("2"));
    auto* shown = ui->find<QLabel>("departureLabel");
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("Frühstart −1,9")) ||
                shown->text().startsWith(QStringLiteral("Frühstart −2,0")))
        << shown->text().toStdString();
    EXPECT_TRUE(shown->styleSheet().contains("#c00000")) << "marked red";
    keepPicture("schedule-early-start");
    EXPECT_TRUE(rowToolTip("2").contains(shown->text())) << rowToolTip("2").toStdString();
    EXPECT_TRUE(rowToolTip("2").contains("#c00000"));
    table.selectRow(rowOf("1"));
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("Abfahrt +0,1")))
        << shown->text().toStdString();
    EXPECT_FALSE(shown->styleSheet().contains("#c00000"));
    table.selectRow(rowOf("3"));
    EXPECT_FALSE(shown->isVisible()) << "no departure";
    // The journal has the early departure with its difference.
    const auto departures =
        std::count_if(journal.begin(), journal.end(), [](const JournalEntry& e) {
            return e.event == JournalEvent::Departure && e.number == "2" &&
                   e.note.rfind("Frühstart: ", 0) == 0;
        });
    EXPECT_EQ(departures, 1);
    EXPECT_TRUE(errors.texts.empty());
}

// "Startfenster": rider 2 does not come; his window's proposal stands in the window while
// rider 3 starts with his own number, and confirmed (F12) it gives "n. a."; rider 4's proposal
// is dismissed, he comes after his window, and his edge is an open start time F11 gives him.
TEST_F(ScheduleWindow, ByWindowANoShowKeepsTheOthersNumbersAndALateOneIsAssigned) {
    open(StartMode::Window, 2, 0, 1);
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(beamAt(planned("1") + 200, true).fate, EdgeFate::Start);
    EXPECT_EQ(selectedNumber(), "1");
    // Past rider 2's window: proposed, not decided.
    runUntil(planned("2") + 1100);
    ASSERT_TRUE(processUntil([&] { return notices()->isVisible(); }));
    EXPECT_EQ(notices()->lineTexts(),
              QStringList{"Nr. 2: Startfenster verstrichen – Nicht angetreten?"});
    EXPECT_EQ(nextStart(), "Nächster Start: Nr. 3 10:00:04");
    EXPECT_TRUE(cell(ProtocolTable::kColTime, "2").empty());
    // Rider 3 in his window, with the proposal still standing.
    EXPECT_EQ(beamAt(planned("3") + 300, true).fate, EdgeFate::Start);
    EXPECT_FALSE(cell(ProtocolTable::kColTick, "3").empty());
    EXPECT_TRUE(cell(ProtocolTable::kColTick, "2").empty());
    keepPicture("schedule-missed-window");
    // The operator confirms with F12, the oldest proposal (the line has its "Ja" too).
    EXPECT_EQ(notices()->findChildren<QPushButton*>(QStringLiteral("confirmButton")).size(), 1);
    key(Qt::Key_F12);
    EXPECT_EQ(cell(ProtocolTable::kColTime, "2"), "n. a.");
    EXPECT_FALSE(notices()->isVisible());

    // Rider 4 misses his window; the operator, who sees him coming, answers "Nein": the
    // proposal goes and does not come back.
    runUntil(planned("4") + 1100);
    ASSERT_TRUE(processUntil([&] { return notices()->count() == 1; }));
    const auto dismiss = notices()->findChildren<QPushButton*>(QStringLiteral("dismissButton"));
    ASSERT_EQ(dismiss.size(), 1);
    dismiss.front()->click();
    processUntil([] { return false; }, 100);
    EXPECT_FALSE(notices()->isVisible());
    EXPECT_TRUE(session->race().missedStarts().empty());
    EXPECT_TRUE(cell(ProtocolTable::kColTime, "4").empty());
    // He breaks the gate after his window: an open start time.
    const Edge late = beam(true);
    EXPECT_EQ(late.fate, EdgeFate::OpenStart);
    ASSERT_TRUE(processUntil([&] { return notices()->count() == 1; }));
    EXPECT_TRUE(notices()->lineTexts().front().startsWith("1. Offene Startzeit "));
    EXPECT_TRUE(notices()->headingText().startsWith("Offene Startzeiten: 1"));
    EXPECT_FALSE(nextStartShown()) << "nobody waits in the plan any more";
    // F11 opens "Startzeit zuordnen" with him proposed; Enter gives him the time.
    AssignFinishDialog& dialog = session->assignStartDialog();
    QString proposed;
    // Answered inside its modal loop once it is up; closed if that left it open.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (!dialog.isVisible())
            return;
        poll.stop();
        if (QTest::qWaitForWindowActive(&dialog)) {
            proposed = dialog.numberEdit->text();
            dialog.assignButton->click();
        }
        if (dialog.isVisible())
            dialog.reject();
    });
    poll.start();
    key(Qt::Key_F11);
    poll.stop();
    EXPECT_EQ(proposed, "4") << "the one whose window passed";
    EXPECT_EQ(dialog.windowTitle(), "Startzeit zuordnen");
    EXPECT_EQ(cell(ProtocolTable::kColTick, "4"), std::to_string(late.tick));
    EXPECT_TRUE(session->race().openStartTimes().empty());
    EXPECT_FALSE(notices()->isVisible());
    EXPECT_TRUE(errors.texts.empty());
}

// The figure: edges 70 ms inside and 70 ms outside the windows (1 s each side, riders 3 s
// apart). Each one inside starts the rider whose window it is in, each one outside is an open
// start time; nobody is started by another's edge.
TEST_F(ScheduleWindow, EdgesJustInsideAndOutsideTheWindowsStartTheRightRiderOrStayOpen) {
    open(StartMode::Window, 3, 1, 1);
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Case {
        const char* rider; // whose planned start the edge is placed by
        std::int32_t offsetMs;
        const char* starts; // nullptr: an open start time
    };
    const Case cases[] = {
        {"1", -930, "1"},                       // 70 ms inside the window's beginning
        {"1", 1070, nullptr},                   // 70 ms past its end
        {"2", -1070, nullptr}, {"2", 930, "2"}, // 70 ms before its end
        {"3", -930, "3"},      {"3", 1070, nullptr},
    };
    int open = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rider) + " " + std::to_string(c.offsetMs));
        const std::int32_t target = planned(c.rider) + c.offsetMs;
        const Edge edge = beamAt(target, true);
        // The stamp lies within the 70 ms between the target and the window's edge.
        ASSERT_GE(tickDiff(edge.tick, target), 0);
        ASSERT_LT(tickDiff(edge.tick, target), 70) << "the edge was stamped too late to judge";
        if (c.starts) {
            EXPECT_EQ(edge.fate, EdgeFate::Start);
            EXPECT_EQ(cell(ProtocolTable::kColTick, c.starts), std::to_string(edge.tick));
        } else {
            EXPECT_EQ(edge.fate, EdgeFate::OpenStart);
            ++open;
            ASSERT_EQ(session->race().openStartTimes().size(), static_cast<std::size_t>(open));
            EXPECT_EQ(session->race().openStartTimes().ticks().back(), edge.tick);
        }
    }
    EXPECT_EQ(startedAndFinished(), (std::pair{3, 0}));
    EXPECT_TRUE(cell(ProtocolTable::kColTick, "4").empty());
    ASSERT_TRUE(processUntil([&] { return notices()->count() == 3; }));
    EXPECT_TRUE(errors.texts.empty());
}

// "frei" with a plan: the plan is shown, nobody starts by himself, the gate starts the next in
// the list as always.
TEST_F(ScheduleWindow, FreeModeShowsThePlanAndStartsByTheGateAsBefore) {
    open(StartMode::Free, 1);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(processUntil([&] { return nextStartShown(); }));
    runUntil(planned("2") + 300);
    ASSERT_TRUE(processUntil([&] { return countdown().startsWith("+") && countdown() != "+0:00"; }))
        << "rider 1 is late by more than a second: " << countdown().toStdString();
    EXPECT_EQ(nextStart(), "Nächster Start: Nr. 1 10:00:00");
    EXPECT_EQ(startedAndFinished(), (std::pair{0, 0}));
    const Edge first = beam(true);
    EXPECT_EQ(first.fate, EdgeFate::Start);
    EXPECT_EQ(cell(ProtocolTable::kColTick, "1"), std::to_string(first.tick));
    const Edge second = beam(true);
    EXPECT_EQ(second.fate, EdgeFate::Start);
    EXPECT_EQ(cell(ProtocolTable::kColTick, "2"), std::to_string(second.tick));
    EXPECT_TRUE(session->race().departures().empty());
    EXPECT_TRUE(session->race().openStartTimes().empty());
    EXPECT_TRUE(errors.texts.empty());
}
