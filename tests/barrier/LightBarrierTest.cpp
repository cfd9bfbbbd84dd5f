/*
 * Drives the light barrier and race control together over a simulated serial line and checks what
 * line edges, LED clicks and the port dialog bring about. An edge is pushed into the fake line,
 * stamped with the fake tick by the port's own thread and handed to this thread, where the barrier
 * turns it into START, STOP or nothing. The tests therefore wait at two points: until the port's
 * thread waits on the line, so that a change counts as an edge, and until the event loop here has
 * handled it. Time moves when a test sets or advances the ticks, which makes the expected times
 * exact. The port choice tests fill a fake dialog from the barrier, change its selections and
 * apply them as OK would.
 */
#include "barrier/LightBarrier.h"
#include "barrier/LineEdge.h"
#include "barrier/SerialPortWatcher.h"
#include "base/RaceTimerError.h"
#include "support/ApplicationErrorsTo.h"
#include "support/BarrierRig.h"
#include "support/EventLoopGuard.h"
#include "support/FakePortChoiceView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {
constexpr LedKind kRed = LedKind::Red;
constexpr LedKind kGreen = LedKind::Green;
constexpr std::uint32_t kDsr = ModemStatus::kDsrOn;
constexpr std::uint32_t kCts = ModemStatus::kCtsOn;

// Race control and the light barrier on a simulated port. DSR changes go through the port's
// event thread and the real hand-over to this (the UI) thread.
class BarrierFixture : public BarrierRig {
protected:
    BarrierFixture() {
        // After the barrier's own handler, which was connected first.
        QObject::connect(&comPort, &SerialPortWatcher::edgeSeen, [this] { ++handled; });
    }

    // The ASSERTs leave this helper and not the test that called it, so after a failed open the
    // test runs on and its later checks fail too.
    void openPort(std::uint8_t port = 5) {
        setPort(port);
        barrier.openConfiguredPort();
        ASSERT_TRUE(comPort.connected());
        // The thread has read the line's level and waits: what follows is an edge.
        ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    }

    // One DSR edge to the modem-status word status, handled on this thread. status must differ
    // from the line's level in DSR.
    void edge(std::uint32_t status) {
        // Waits for one handled edge more than before. A status with the same DSR level brings no
        // edge, and the wait then fails.
        const int before = handled;
        line.pushEvent(status);
        ASSERT_TRUE(processUntil([&] { return handled == before + 1; }));
    }

    // Edges that the port's thread takes while this thread handles no event, as when the
    // window is busy with an export or a dialog: each at its own tick.
    void edgesWhileBusy(const std::vector<std::pair<std::int32_t, std::uint32_t>>& edges) {
        for (const auto& [at, status] : edges) {
            ticks.set(at);
            int reads = 0;
            // The condition is true at once: the call just copies the number of status reads made
            // so far.
            line.waitUntil([&](const FakeSerialLine& l) { return (reads = l.statusReads), true; });
            line.pushEvent(status);
            // A further status read shows that the port's thread has taken this event. Without the
            // wait the next round could set a new tick before this edge is stamped. No events are
            // processed here, so the edges pile up unhandled.
            ASSERT_TRUE(
                line.waitUntil([&](const FakeSerialLine& l) { return l.statusReads > reads; }));
        }
    }
    void handleAll() {
        ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.eventsQueued() == 0; }));
        // Read once the queue is empty, so the last pushed event is in the count. One pushed event
        // is taken as one edge here, which does not hold for an event that carries several
        // changes.
        const int taken = line.eventsTaken;
        ASSERT_TRUE(processUntil([&] { return handled >= taken; }));
    }

    // Clicks until the LEDs show what is wanted. This needs a configured port: with port 0 a click
    // leaves the LED red, so asking for green would loop for ever.
    void setLeds(LedKind start, LedKind stop) {
        while (barrier.ledKind(BarrierLed::Start) != start)
            barrier.toggleStartLed();
        while (barrier.ledKind(BarrierLed::Stop) != stop)
            barrier.toggleStopLed();
    }

    int rowsWith(int col) const {
        int n = 0;
        // Row 1 is the first competitor's, so the count begins there.
        for (int r = 1; r < table.rowCount(); ++r)
            n += table.getCell(col, r).empty() ? 0 : 1;
        return n;
    }
    // Counts finished competitors too: the tick column holds the start tick while one runs and his
    // time in milliseconds afterwards. A STOP therefore leaves this number unchanged.
    int started() const { return rowsWith(ProtocolTable::kColTick); }
    int finished() const { return rowsWith(ProtocolTable::kColTime); }

    // START by key, then the lock-out's 50 ms pass.
    void startByKey() {
        race.start();
        // A full second also sets the start ticks of successive calls apart, so that the runners
        // can be told by their times.
        ticks.advance(1000);
    }

    // Edges handled on this thread so far. As the barrier's handler runs first, a higher count
    // means that the barrier has already acted on the edge.
    int handled = 0;
    // What reached the application's event boundary: nothing may.
    RecordingErrorReport appReport;
    // Declared after appReport, which it refers to and which must be constructed before it and
    // outlive it.
    ApplicationErrorsTo appErrors{appReport};
    std::vector<std::string>& reports = appReport.texts;
};

// The fixture is no ::testing::Test itself, so the same rig serves plain tests, parameterised ones
// and an ordinary object built inside a test.
class Barrier : public BarrierFixture, public ::testing::Test {};

// Where the race stands before the edge; the switch in IssuesTheArmedCommand brings it there.
// StopArmed has one competitor running and TwoRunning two, both with row 1 selected.
enum class RaceState { Fresh, StopArmed, TwoRunning, Ended, LockedOut };
enum class Command { None, Start, Stop };

// One edge and what it must cause. alg is the stored polarity, status the modem word the line
// changes to, and lockoutAfter tells whether the lock-out holds at the edge's own tick.
struct TriggerCase {
    const char* name;
    std::int32_t alg;
    std::uint32_t status;
    RaceState state;
    LedKind ledStart;
    LedKind ledStop;
    Command issued;
    bool lockoutAfter;
};

// GoogleTest finds this by the argument's type and prints the case's name in messages instead of
// the bytes of the struct.
void PrintTo(const TriggerCase& c, std::ostream* os) {
    *os << c.name;
}

class Trigger : public BarrierFixture, public ::testing::TestWithParam<TriggerCase> {};

// Polarity 0 acts on DSR going on, 1 on DSR going off, 2 and -1 on neither. With both LEDs green
// the edge starts someone in a fresh race but stops the runner whose row is selected. The lock-out
// does not simply follow the command: stopping the last runner leaves none, while
// StopLedRedStillLocksOut expects one although nothing was issued.
const TriggerCase kTriggerCases[] = {
    {"AlgEinDsrOnStarts", 0, kDsr, RaceState::Fresh, kGreen, kRed, Command::Start, true},
    {"AlgEinDsrOffIgnored", 0, kCts, RaceState::Fresh, kGreen, kRed, Command::None, false},
    {"AlgAusDsrOffStarts", 1, 0, RaceState::Fresh, kGreen, kRed, Command::Start, true},
    {"AlgAusDsrOnIgnored", 1, kDsr | kCts, RaceState::Fresh, kGreen, kRed, Command::None, false},
    {"OtherAlgNeverTriggersOn", 2, kDsr, RaceState::Fresh, kGreen, kGreen, Command::None, false},
    {"OtherAlgNeverTriggersOff", 2, 0, RaceState::Fresh, kGreen, kGreen, Command::None, false},
    {"NegativeAlgNeverTriggers", -1, kDsr, RaceState::Fresh, kGreen, kGreen, Command::None, false},
    {"StartLedRedNoStopNoLockout", 0, kDsr, RaceState::Fresh, kRed, kGreen, Command::None, false},
    {"StartTriedBeforeStop", 0, kDsr, RaceState::Fresh, kGreen, kGreen, Command::Start, true},
    {"StopOfLastRunnerNoLockout", 0, kDsr, RaceState::StopArmed, kGreen, kGreen, Command::Stop,
     false},
    {"StopWithRunnersLeftLocksOut", 0, kDsr, RaceState::TwoRunning, kRed, kGreen, Command::Stop,
     true},
    {"StopLedRedStillLocksOut", 0, kDsr, RaceState::StopArmed, kGreen, kRed, Command::None, true},
    {"AfterEndNothingNoLockout", 0, kDsr, RaceState::Ended, kGreen, kGreen, Command::None, false},
    {"IgnoredWhileLockedOut", 0, kDsr, RaceState::LockedOut, kGreen, kGreen, Command::None, true},
};

// The case's name becomes part of the test's name, so names must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Barrier, Trigger, ::testing::ValuesIn(kTriggerCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST_P(Trigger, IssuesTheArmedCommand) {
    const TriggerCase& c = GetParam();
    // The line stands at the other DSR level, so that status is an edge.
    line.setStatus((c.status & kDsr) ? 0 : kDsr);
    openPort();
    setPolarity(c.alg);
    switch (c.state) {
    case RaceState::Fresh:
        break;
    case RaceState::StopArmed:
        startByKey();
        table.selectRow(1);
        break;
    case RaceState::TwoRunning:
        startByKey();
        startByKey();
        table.selectRow(1);
        break;
    case RaceState::Ended:
        startByKey();
        race.endRace();
        break;
    case RaceState::LockedOut:
        race.startLockoutAt(ticks.now());
        break;
    }
    // Set after the port is open, because opening turns the start LED green and a click can turn
    // an LED green only with a port.
    setLeds(c.ledStart, c.ledStop);
    // Some states already have competitors started, so the checks compare with the counts before
    // the edge.
    const int startedBefore = started();
    const int finishedBefore = finished();
    // 30 ms lies inside the 50 ms lock-out, 700 ms well after the one left by a start. In the
    // locked-out case the checks at the end look at 30 + 19 = 49 ms, still locked, and 30 + 20 =
    // 50 ms, free again.
    ticks.advance(c.state == RaceState::LockedOut ? 30 : 700);

    edge(c.status);

    EXPECT_EQ(barrier.lastModemStatus(), c.status);
    EXPECT_EQ(started() - startedBefore, c.issued == Command::Start ? 1 : 0);
    EXPECT_EQ(finished() - finishedBefore, c.issued == Command::Stop ? 1 : 0);
    EXPECT_EQ(race.lockedOutAt(ticks.now()), c.lockoutAfter);
    if (c.state == RaceState::LockedOut) {
        // The ignored edge did not arm the lock-out again: it ends 50 ms after it was armed.
        EXPECT_TRUE(race.lockedOutAt(ticks.now() + 19));
        EXPECT_FALSE(race.lockedOutAt(ticks.now() + 20)) << "a lock-out was started again";
    }
}

// The beam is broken while the window is busy (an export, a dialog) and whole again before the
// window gets to the edges: START and STOP keep the moment the port's thread saw the change.
TEST_F(Barrier, ABusyWindowNeitherDelaysNorLosesAStartOrAFinish) {
    openPort();
    setLeds(kGreen, kRed);
    // With polarity 0 the change to on at 60000 is the START; the change back at 60040 is handled
    // as well but triggers nothing.
    edgesWhileBusy({{60000, kDsr}, {60040, 0}});
    // The window gets to the edges two seconds late. A start stamped on handling would read 62000
    // instead of 60000.
    ticks.set(62000);
    handleAll();
    EXPECT_EQ(race.raceStartTick(), 60000);
    EXPECT_EQ(table.getCell(ProtocolTable::kColTick, 1), "60000");

    setLeds(kRed, kGreen);
    table.selectRow(1);
    // The finish is 72340 - 60000 = 12340 ms after the start. Stamped at the moment of handling it
    // would come out as 14340.
    edgesWhileBusy({{72340, kDsr}, {72380, 0}});
    ticks.set(74340);
    handleAll();
    EXPECT_EQ(table.getCell(ProtocolTable::kColTick, 1), "12340");
    EXPECT_EQ(finished(), 1);
}

// Two finishes 70 ms apart while the window is busy for two seconds: both are taken, each with
// its own tick, and the lock-out is measured from the first edge's tick, not from when the
// window got to it.
TEST_F(Barrier, TwoFinishesInOneBusySpellAreBothTaken) {
    openPort();
    startByKey(); // 50000
    startByKey(); // 51000
    table.selectRow(1);
    setLeds(kRed, kGreen);
    // The second finish comes 70 ms after the first and so clears the 50 ms lock-out. Measured
    // from the handling at 82000, both would fall on the same moment and the second would be lost.
    edgesWhileBusy({{80000, kDsr}, {80040, 0}, {80070, kDsr}, {80110, 0}});
    ticks.set(82000);
    handleAll();
    EXPECT_EQ(finished(), 2);
    std::vector<std::string> times;
    for (int r = 1; r <= 2; ++r)
        times.push_back(table.getCell(ProtocolTable::kColTick, r));
    // Sorted because the test does not care which row holds which time. The pairing is still
    // pinned: 80000 - 50000 = 30000 and 80070 - 51000 = 29070, whereas swapped runners would give
    // 29000 and 30070.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<std::string>{"29070", "30000"}));
}

TEST(BarrierLockOut, CountsFromTheArmingTickWheneverTheEdgeIsHandled) {
    // F5 arms the lock-out at 90000; the edge comes at 90000 + after and the window gets to it
    // five seconds later.
    struct Rig : BarrierFixture {
        // Returns the finisher's time in milliseconds from the tick column, or "ignored" when the
        // edge stopped nobody.
        std::string finishAfter(std::int32_t after) {
            openPort();
            setLeds(kRed, kGreen);
            ticks.set(90000);
            race.start();
            table.selectRow(1);
            // For a negative offset this sets the tick back before the START, as if the edge had
            // been stamped just before the key was pressed.
            edgesWhileBusy({{90000 + after, kDsr}});
            ticks.set(95000);
            handleAll();
            return finished() == 1 ? table.getCell(ProtocolTable::kColTick, 1) : "ignored";
        }
    };
    // The lock-out covers 0 to 49 ms after the START and ends at exactly 50. An edge at 89990 lies
    // before it and is taken, giving 89990 - 90000 = -10.
    const std::pair<std::int32_t, const char*> cases[] = {
        {-10, "-10"}, {0, "ignored"}, {49, "ignored"}, {50, "50"}, {300, "300"}};
    for (const auto& [after, expected] : cases) {
        // A new rig for each offset, so that no start, finish or lock-out carries over from the
        // case before.
        Rig rig;
        EXPECT_EQ(rig.finishAfter(after), expected) << after;
    }
}

TEST_F(Barrier, StartUpState) {
    EXPECT_EQ(barrier.ledKind(BarrierLed::Start), kGreen);
    EXPECT_EQ(barrier.ledKind(BarrierLed::Stop), kRed);
    EXPECT_FALSE(barrier.ledsShown());
    EXPECT_EQ(barrier.portNote(), "");
    // shown holds what the display was told. It is checked beside the barrier's own state, because
    // a missing notification would let the two differ.
    EXPECT_EQ(shown.kind(BarrierLed::Start), kGreen);
    EXPECT_EQ(shown.kind(BarrierLed::Stop), kRed);
    EXPECT_FALSE(shown.ledsShown);
    // No status is known before a port has been read, which is different from a status of 0.
    EXPECT_EQ(barrier.lastModemStatus(), std::nullopt);
    EXPECT_EQ(barrier.portMask(), 0u);
    EXPECT_EQ(barrier.settings().port, 0);
    EXPECT_EQ(barrier.settings().polarity, 0);
    EXPECT_EQ(barrier.settings().startLine, std::nullopt);
    EXPECT_EQ(barrier.settings().startPolarity, 0);
}

// DSR is the finish line: as the start line it would leave no line to finish on.
TEST_F(Barrier, DsrAsTheStartLineMeansNone) {
    line.setStatus(0);
    setStartLine(ModemLine::Dsr);
    EXPECT_FALSE(barrier.hasStartGate());
    EXPECT_EQ(barrier.settings().startLine, std::nullopt);
    openPort();
    // The port's thread waits for DSR alone, so the refused start line is not watched a second
    // time.
    EXPECT_EQ(line.watchedLines, kDsr);
    edge(kDsr);
    EXPECT_EQ(started(), 1) << "DSR starts as the LEDs say";
}

TEST_F(Barrier, ConfiguredPortOpensAtStartUpWithStartArmed) {
    setPort(5);
    // Turned red first, so that the green after the open is shown to come from the open and not
    // from the initial state.
    barrier.toggleStartLed();
    ASSERT_EQ(shown.kind(BarrierLed::Start), kRed);
    barrier.openConfiguredPort();
    EXPECT_EQ(line.opened, std::vector<int>{5});
    EXPECT_TRUE(shown.ledsShown);
    EXPECT_EQ(shown.kind(BarrierLed::Start), kGreen);

    barrier.closePort();
    EXPECT_FALSE(comPort.connected());
    EXPECT_FALSE(shown.ledsShown);
}

TEST_F(Barrier, StartUpOpenFailureIsSilent) {
    // The fake fails the open with this error. At start-up the barrier keeps it to itself, whereas
    // applyPortChoice raises it to the operator.
    line.openError = EBUSY;
    setPort(5);
    barrier.openConfiguredPort();
    EXPECT_FALSE(comPort.connected());
    EXPECT_FALSE(shown.ledsShown);
    EXPECT_EQ(barrier.settings().port, 5);
    EXPECT_TRUE(reports.empty());

    setPort(0);
    barrier.openConfiguredPort();
    // The failed attempt on COM5 is recorded as well and is the one entry expected.
    EXPECT_EQ(line.opened.size(), 1u) << "port 0 must not be opened";
}

// A pulse shorter than the thread's wake-up (the driver counted two changes, the level is back)
// is two edges: with "Ein" the beam was broken once.
TEST_F(Barrier, APulseSeenInOneWakeUpIsTwoEdges) {
    line.setStatus(kCts);
    openPort();
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    const int before = handled;
    // Two changes that end at the level they began with: DSR was off, so it went on and off again.
    // The change to on starts a competitor, and the last status is the level that remains.
    line.pushEvent(kCts, 2);
    ASSERT_TRUE(processUntil([&] { return handled == before + 2; }));
    EXPECT_EQ(started(), 1);
    EXPECT_EQ(barrier.lastModemStatus(), kCts);
}

TEST_F(Barrier, FirstEdgeAlwaysPasses) {
    // The line is already on at the open, and polarity 1 acts on the change to off. That very
    // first change must count, with no earlier edge to compare it with.
    line.setStatus(kDsr);
    openPort();
    setPolarity(1);
    edge(0);
    EXPECT_EQ(started(), 1);
    EXPECT_EQ(barrier.lastModemStatus(), 0u);
}

TEST_F(Barrier, LockOutAfterAnyStartFor50Ms) {
    openPort();
    race.start(); // F5
    EXPECT_TRUE(race.lockedOutAt(ticks.now()));
    // Comes at the same tick as the START by key, so it is handled but starts nobody.
    edge(kDsr);
    EXPECT_EQ(started(), 1);
    // 50 ms after the START is the first tick that is free again.
    ticks.advance(50);
    EXPECT_FALSE(race.lockedOutAt(ticks.now()));
    // Brings the line back to off, which polarity 0 ignores; without it the next "on" would be no
    // edge.
    edge(0);
    edge(kDsr);
    EXPECT_EQ(started(), 2);
}

TEST_F(Barrier, ReopeningTakesTheLineAsItStandsThen) {
    openPort();
    edge(kDsr);
    barrier.closePort();
    // Puts the reopen past the lock-out of the first start, so that a wrongly reported edge would
    // show as a second start.
    ticks.advance(1000);
    barrier.openConfiguredPort();
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    // Gives a wrongly reported edge the chance to be handled before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(started(), 1) << "a line still on is no new edge";
    edge(0);
    edge(kDsr);
    EXPECT_EQ(started(), 2);
}

// The line went off while the port was closed: the first "on" after the reopen is a beam break,
// not a repeat of the level seen before the close.
TEST_F(Barrier, FirstOnAfterAReopenCountsWhateverTheLineDidWhileClosed) {
    openPort();
    edge(kDsr);
    ASSERT_EQ(started(), 1);
    barrier.closePort();
    // Changes the level while no thread watches, so no event tells of it. The reopened port has to
    // read the line afresh.
    line.setStatus(0);
    ticks.advance(1000);
    openPort();
    edge(kDsr);
    EXPECT_EQ(started(), 2);
}

namespace {
// What the port's thread was granted and the full sentence the operator is to read about it.
struct PriorityCase {
    const char* name;
    SerialLine::WaitPriority granted;
    std::string note;
};

void PrintTo(const PriorityCase& c, std::ostream* os) {
    *os << c.name;
}

class PriorityNotice : public BarrierFixture, public ::testing::TestWithParam<PriorityCase> {};

// Refused and SwitchedOff both run without real time and differ only in the error, which decides
// the wording. The grant's last member, where given, adds the service that gave the priority.
const PriorityCase kPriorityCases[] = {
    {"RealTime", {true, 20, {}}, "Lichtschranke an COM5: Zeitstempel mit Echtzeit-Priorität"},
    {"RealTimeFromRealtimeKit",
     {true, 20, {}, SerialLine::WaitPriority::Grant::RealtimeKit},
     "Lichtschranke an COM5: Zeitstempel mit Echtzeit-Priorität (RealtimeKit)"},
    {"Refused",
     {false, 0, std::make_error_code(std::errc::operation_not_permitted)},
     "Lichtschranke an COM5: Zeitstempel mit normaler Priorität (Echtzeit verweigert; siehe "
     "Hilfe: Echtzeit-Priorität)"},
    {"SwitchedOff",
     {false, 0, {}},
     "Lichtschranke an COM5: Zeitstempel mit normaler Priorität (Echtzeit abgeschaltet)"},
};

INSTANTIATE_TEST_SUITE_P(Barrier, PriorityNotice, ::testing::ValuesIn(kPriorityCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// What the port's thread got of its real-time request goes to the LEDs' tooltip and the journal
// as the port opens.
TEST_P(PriorityNotice, TellsHowTheEdgesAreStamped) {
    const PriorityCase& c = GetParam();
    // Set before the open, as the note is made while the port opens.
    line.grantedPriority = c.granted;
    ticks.set(70000);
    openPort(5);
    EXPECT_EQ(barrier.portNote(), c.note);
    EXPECT_EQ(shown.note, c.note);
    // One entry, stamped with the tick of the open: the same text must not be journaled twice.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].event, JournalEvent::BarrierOpened);
    EXPECT_EQ(journal[0].tick, 70000);
    EXPECT_EQ(journal[0].note, c.note);
    barrier.closePort();
}

// A real-time request that is answered only after the open (a system service slow to answer):
// the operator and the journal are told that it is pending, then what is in force.
TEST_F(Barrier, APriorityAnsweredLateIsToldWhenItComes) {
    line.grantedPriority = {true, 20, {}, SerialLine::WaitPriority::Grant::RealtimeKit};
    // Holds the answer back, so the port is open and usable while the request is still pending.
    line.holdPriority(true);
    ticks.set(70000);
    setPort(5);
    barrier.openConfiguredPort();
    ASSERT_TRUE(comPort.connected());
    const std::string pending = "Lichtschranke an COM5: Zeitstempel mit normaler Priorität "
                                "(Echtzeit angefragt, Antwort steht aus)";
    EXPECT_EQ(shown.note, pending);
    // Moves the clock on, so the second entry shows by its tick that it was written when the
    // answer came and not at the open.
    ticks.set(71000);
    line.holdPriority(false);
    // The answer reaches the barrier through the event loop. It adds a second entry with the same
    // event and leaves the pending one as it was.
    ASSERT_TRUE(processUntil([&] { return journal.size() == 2; }));
    const std::string granted =
        "Lichtschranke an COM5: Zeitstempel mit Echtzeit-Priorität (RealtimeKit)";
    EXPECT_EQ(shown.note, granted);
    EXPECT_EQ(barrier.portNote(), granted);
    EXPECT_EQ(journal[0].event, JournalEvent::BarrierOpened);
    EXPECT_EQ(journal[0].tick, 70000);
    EXPECT_EQ(journal[0].note, pending);
    EXPECT_EQ(journal[1].event, JournalEvent::BarrierOpened);
    EXPECT_EQ(journal[1].tick, 71000);
    EXPECT_EQ(journal[1].note, granted);
    barrier.closePort();
}

TEST_F(Barrier, LedClicksToggleOnlyWithAPort) {
    struct Case {
        int port;
        BarrierLed led;
        LedKind before;
        LedKind after;
    };
    // With a port a click swaps the colour. Without one it ends in red from either colour, so
    // nothing can be armed while there is no port.
    const Case cases[] = {
        {5, BarrierLed::Start, kGreen, kRed}, {5, BarrierLed::Start, kRed, kGreen},
        {5, BarrierLed::Stop, kRed, kGreen},  {5, BarrierLed::Stop, kGreen, kRed},
        {0, BarrierLed::Start, kGreen, kRed}, {0, BarrierLed::Start, kRed, kRed},
        {0, BarrierLed::Stop, kGreen, kRed},  {0, BarrierLed::Stop, kRed, kRed},
    };
    for (const Case& c : cases) {
        // Set up with port 5 even for the cases without a port, because green cannot be reached by
        // clicks otherwise. The port under test is put in afterwards.
        setPort(5);
        if (c.led == BarrierLed::Start)
            setLeds(c.before, kRed);
        else
            setLeds(kRed, c.before);
        setPort(c.port);
        if (c.led == BarrierLed::Start)
            barrier.toggleStartLed();
        else
            barrier.toggleStopLed();
        EXPECT_EQ(barrier.ledKind(c.led), c.after) << c.port;
        EXPECT_EQ(shown.kind(c.led), c.after) << c.port;
    }
}

TEST_F(Barrier, UnpluggedPortClosesTellsOnceAndTheRaceGoesOn) {
    openPort();
    edge(kDsr);
    edge(0);
    ASSERT_EQ(started(), 1);

    // Makes the thread's wait fail as it does when the adapter is pulled out.
    line.failWait(ENODEV);
    ASSERT_TRUE(processUntil([&] { return !comPort.connected(); }));
    EXPECT_FALSE(shown.ledsShown);
    EXPECT_FALSE(line.isOpen);
    // Told beside the race, not as an error that holds up the window.
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(shown.failures.size(), 1u);
    EXPECT_EQ(shown.failures[0], "Die Lichtschranke an COM5 ist ausgefallen (Systemfehler " +
                                     std::to_string(ENODEV) +
                                     "). START und STOPP weiter mit F5 und F9");
    // Two waits ended with an edge and the third with the failure; the thread does not try again
    // on a dead port.
    EXPECT_EQ(line.waitCalls, 3);

    // The tick has not moved since the edge started the first competitor, so the lock-out still
    // holds. It holds back the barrier and not the key.
    race.start();
    EXPECT_EQ(started(), 2);
    // Lets a second notice arrive, if there were one, before the number of failures is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.failures.size(), 1u);
    EXPECT_EQ(barrier.settings().port, 5) << "the next start-up tries the port again";
}

namespace {
class PortChoice : public Barrier {
protected:
    // The scan comes before the fill, as the list is made from the ports the scan found.
    void SetUp() override {
        line.present = {3, 5, 12};
        barrier.scanComPorts();
        barrier.fillPortList(dialog);
    }
    // The position of an item in the dialog's list, or -1 when it is missing, which the dialog
    // takes as nothing selected.
    int indexOf(const std::string& text) const {
        const auto it = std::find(dialog.ports.begin(), dialog.ports.end(), text);
        return it != dialog.ports.end() ? static_cast<int>(it - dialog.ports.begin()) : -1;
    }

    FakePortChoiceView dialog;
};
} // namespace

TEST_F(PortChoice, ListHoldsThePortsFound) {
    // In the low half, 0x0814, bit n - 1 stands for COMn: bits 2, 4 and 11 for the ports 3, 5 and
    // 12.
    EXPECT_EQ(barrier.portMask(), 0x000C0814u);
    EXPECT_EQ(dialog.ports, (std::vector<std::string>{"Keine", "COM3", "COM5", "COM12"}));
    EXPECT_EQ(dialog.portNumbers, (std::vector<std::uint8_t>{0, 3, 5, 12}));

    // A second barrier on a line without ports. "Keine" must be offered even then.
    FakeSerialLine none;
    SerialPortWatcher otherPort(none, ticks, portErrors);
    LightBarrier other(otherPort, race);
    other.scanComPorts();
    FakePortChoiceView empty;
    other.fillPortList(empty);
    EXPECT_EQ(empty.ports, std::vector<std::string>{"Keine"});
}

TEST_F(PortChoice, PreparationSelectsTheCurrentChoice) {
    struct Case {
        int port;
        std::int32_t alg;
        int portIndex;
        bool algEnabled;
        int polarityIndex;
    };
    // The list reads Keine, COM3, COM5, COM12, so port 12 is index 3, and port 7, which was not
    // found, selects nothing. Port 0 disables the polarity but still shows it. Polarities other
    // than 0 and 1 have no item and give -1. One dialog serves every case, so the preparation must
    // also overwrite what the case before left.
    const Case cases[] = {
        {5, 0, 2, true, 0},  {12, 1, 3, true, 1}, {0, 1, 0, false, 1},
        {7, 0, -1, true, 0}, {5, 2, 2, true, -1}, {5, -1, 2, true, -1},
    };
    for (const Case& c : cases) {
        setPort(c.port);
        setPolarity(c.alg);
        barrier.preparePortChoice(dialog);
        EXPECT_EQ(dialog.portSelected, c.portIndex) << c.port << "/" << c.alg;
        EXPECT_EQ(dialog.algEnabled, c.algEnabled) << c.port << "/" << c.alg;
        EXPECT_EQ(dialog.algSelected, c.polarityIndex) << c.port << "/" << c.alg;
    }
}

// Each item carries its port number: the choice is that number, whatever the item's text says.
TEST_F(PortChoice, TheChosenPortIsTheNumberItsItemCarries) {
    FakePortChoiceView named;
    named.addPortItem("Zielkamera", 12);
    // The text contradicts the number on purpose: a choice that read the text would open port 3.
    named.addPortItem("COM3", 5);
    setPort(5);
    barrier.preparePortChoice(named);
    // The second item added has index 2, since the fake's list already has an entry at 0.
    EXPECT_EQ(named.portSelected, 2) << "the item carrying 5";
    named.setPortIndex(1);
    barrier.applyPortChoice(named);
    EXPECT_EQ(barrier.settings().port, 12);
    EXPECT_EQ(line.opened, std::vector<int>{12});
    barrier.closePort();
}

TEST_F(PortChoice, KeineClosesThePortAndKeepsThePolarity) {
    openPort(5);
    setPolarity(1);
    barrier.preparePortChoice(dialog);
    dialog.setPortIndex(0);
    // Chosen together with "Keine" and therefore not taken: the stored polarity stays 1.
    dialog.setPolarityIndex(0);
    barrier.applyPortChoice(dialog);
    EXPECT_FALSE(comPort.connected());
    EXPECT_FALSE(shown.ledsShown);
    EXPECT_EQ(barrier.settings().port, 0);
    EXPECT_EQ(barrier.settings().polarity, 1);
}

TEST_F(PortChoice, NewPortClosesTheOldAndOpensTheNew) {
    openPort(5);
    barrier.preparePortChoice(dialog);
    dialog.setPortIndex(indexOf("COM12"));
    dialog.setPolarityIndex(1);
    barrier.applyPortChoice(dialog);
    // The old port is closed once and the new one opened once, with no further attempt on COM5.
    EXPECT_EQ(line.opened, (std::vector<int>{5, 12}));
    EXPECT_EQ(line.closes, 1);
    EXPECT_TRUE(comPort.connected());
    EXPECT_TRUE(shown.ledsShown);
    EXPECT_EQ(barrier.settings().port, 12);
    EXPECT_EQ(barrier.settings().polarity, 1);
    barrier.closePort();
}

TEST_F(PortChoice, SamePortNeitherClosesNorReopensButTakesThePolarity) {
    openPort(5);
    barrier.preparePortChoice(dialog);
    dialog.setPolarityIndex(1);
    barrier.applyPortChoice(dialog);
    // The polarity takes effect on the open port. Closing it for that would leave a gap in which
    // an edge could be missed.
    EXPECT_EQ(line.opened, std::vector<int>{5});
    EXPECT_EQ(line.closes, 0);
    EXPECT_TRUE(comPort.connected());
    EXPECT_EQ(barrier.settings().polarity, 1);
    barrier.closePort();
}

TEST_F(PortChoice, OpenFailureIsRaisedAndKeepsTheChosenNumber) {
    barrier.preparePortChoice(dialog);
    dialog.setPortIndex(indexOf("COM3"));
    line.openError = EBUSY;
    // Stays empty when nothing is thrown, so the comparison below also fails if the error is
    // swallowed.
    std::string message;
    try {
        barrier.applyPortChoice(dialog);
    } catch (const RaceTimerError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Unable to open com port: " + std::to_string(EBUSY));
    EXPECT_FALSE(comPort.connected());
    EXPECT_FALSE(shown.ledsShown);
    // The number is stored although the open failed, so the choice is not lost.
    EXPECT_EQ(barrier.settings().port, 3);
}

TEST_F(PortChoice, MissingConfiguredPortWithoutChoiceClearsTheNumberOnly) {
    // Port 7 is not among the ports found, so no item can stand for it and OK goes in with nothing
    // selected. That stores 0 and touches no port.
    setPort(7);
    barrier.preparePortChoice(dialog);
    ASSERT_EQ(dialog.portSelected, -1);
    barrier.applyPortChoice(dialog);
    EXPECT_EQ(barrier.settings().port, 0);
    EXPECT_TRUE(line.opened.empty());
    EXPECT_EQ(line.closes, 0);
}

TEST_F(PortChoice, PortWithoutPolarityStoresMinusOne) {
    setPort(5);
    // Polarity 2 has no item, so the list stands at -1 and OK stores that in place of the 2. The
    // start gate's polarity behaves differently: with nothing selected it keeps its stored value.
    setPolarity(2);
    barrier.preparePortChoice(dialog);
    ASSERT_EQ(dialog.algSelected, -1);
    dialog.setPortIndex(indexOf("COM3"));
    barrier.applyPortChoice(dialog);
    EXPECT_EQ(barrier.settings().polarity, -1);
    EXPECT_EQ(barrier.settings().port, 3);
    barrier.closePort();
}

namespace {
// Two ways to have a port configured but not open: lost while in use, or never opened because it
// was busy.
enum class PortLoss { Unplugged, FailedAtStartUp };

// chosen is the text of the item picked in the dialog, port the number that must be opened and
// stored.
struct ReopenCase {
    const char* name;
    PortLoss loss;
    const char* chosen;
    int port;
};

void PrintTo(const ReopenCase& c, std::ostream* os) {
    *os << c.name;
}

class Reopen : public BarrierFixture, public ::testing::TestWithParam<ReopenCase> {};

const ReopenCase kReopenCases[] = {
    {"UnpluggedSamePort", PortLoss::Unplugged, "COM5", 5},
    {"UnpluggedOtherPort", PortLoss::Unplugged, "COM12", 12},
    {"FailedAtStartUpSamePort", PortLoss::FailedAtStartUp, "COM5", 5},
    {"FailedAtStartUpOtherPort", PortLoss::FailedAtStartUp, "COM12", 12},
};

INSTANTIATE_TEST_SUITE_P(PortChoice, Reopen, ::testing::ValuesIn(kReopenCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// COM5 is closed (pulled out during the race, or busy at start-up) and back again: OK in the
// settings opens the chosen port, also when it is the same one.
TEST_P(Reopen, OkOpensAPortThatIsNotOpen) {
    const ReopenCase& c = GetParam();
    line.present = {3, 5, 12};
    barrier.scanComPorts();
    FakePortChoiceView dialog;
    barrier.fillPortList(dialog);
    if (c.loss == PortLoss::Unplugged) {
        openPort(5);
        line.failWait(ENODEV);
        ASSERT_TRUE(processUntil([&] { return !comPort.connected(); }));
        // Ends the simulated failure; otherwise the wait on the reopened port would fail again at
        // once.
        line.failWait(0);
    } else {
        line.openError = EBUSY;
        setPort(5);
        barrier.openConfiguredPort();
        ASSERT_FALSE(comPort.connected());
        line.openError = 0;
    }
    // Earlier opens, including the failed one, are already recorded, so the check is for exactly
    // one more.
    const std::size_t opensBefore = line.opened.size();

    barrier.preparePortChoice(dialog);
    const auto chosen = std::find(dialog.ports.begin(), dialog.ports.end(), c.chosen);
    ASSERT_NE(chosen, dialog.ports.end());
    dialog.setPortIndex(static_cast<int>(chosen - dialog.ports.begin()));
    barrier.applyPortChoice(dialog);

    ASSERT_EQ(line.opened.size(), opensBefore + 1);
    EXPECT_EQ(line.opened.back(), c.port);
    EXPECT_TRUE(comPort.connected());
    EXPECT_TRUE(shown.ledsShown);
    EXPECT_EQ(barrier.settings().port, c.port);
    // The port was opened by the dialog and not by openPort, so the test itself must wait until
    // the thread has read the level; a change before that would be no edge.
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    // Shows that the reopened port really delivers edges and is not just reported as connected.
    edge(kDsr);
    EXPECT_EQ(started(), 1);
    barrier.closePort();
}

TEST_F(PortChoice, PreparationSelectsTheStartGate) {
    struct Case {
        int port;
        std::optional<ModemLine> line;
        std::int32_t polarity;
        int lineIndex;
        bool lineEnabled;
        int polarityIndex;
        bool polarityEnabled;
    };
    constexpr auto kNone = std::nullopt;
    // The line list reads none, CTS, DCD, ring from 0 to 3. It is enabled with any configured
    // port, also one that was not found, as 7 here. The polarity needs both a port and a start
    // line. Disabled lists still show the stored values, and a polarity without an item, such as 2
    // or -3, gives -1.
    const Case cases[] = {
        {5, kNone, 0, 0, true, 0, false},           {5, ModemLine::Cts, 1, 1, true, 1, true},
        {12, ModemLine::Ring, 0, 3, true, 0, true}, {0, ModemLine::Dcd, 1, 2, false, 1, false},
        {7, ModemLine::Dcd, 0, 2, true, 0, true},   {5, kNone, 1, 0, true, 1, false},
        {5, ModemLine::Dcd, 2, 2, true, -1, true},  {0, kNone, -3, 0, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << c.port << " line "
                                          << startLineNumber(c.line) << " polarity " << c.polarity);
        setPort(c.port);
        setStartLine(c.line);
        setStartPolarity(c.polarity);
        barrier.preparePortChoice(dialog);
        EXPECT_EQ(dialog.startLineSelected, c.lineIndex);
        EXPECT_EQ(dialog.startLineEnabled, c.lineEnabled);
        EXPECT_EQ(dialog.startAlgSelected, c.polarityIndex);
        EXPECT_EQ(dialog.startAlgEnabled, c.polarityEnabled);
    }
}

namespace {
// The start gate as stored before, the operator's selections, and what must hold after OK.
// reopened tells whether OK opens a port, and open whether one is connected afterwards.
struct StartGateCase {
    const char* name;
    std::optional<ModemLine> lineBefore;
    std::int32_t polarityBefore;
    const char* chosenPort;
    int lineIndex;     // as the operator leaves the list; -1 nothing selected
    int polarityIndex; // likewise
    std::optional<ModemLine> line;
    std::int32_t polarity;
    bool reopened;
    bool open;
    std::uint32_t watched; // the lines of the port thread's wait after OK
};

void PrintTo(const StartGateCase& c, std::ostream* os) {
    *os << c.name;
}

class StartGateChoice : public BarrierFixture, public ::testing::TestWithParam<StartGateCase> {};

constexpr std::uint32_t kDcd = ModemStatus::kRlsdOn;
constexpr std::uint32_t kRi = ModemStatus::kRingOn;

constexpr std::optional<ModemLine> kNoLine;
constexpr ModemLine kCtsLine = ModemLine::Cts;
constexpr ModemLine kDcdLine = ModemLine::Dcd;
constexpr ModemLine kRiLine = ModemLine::Ring;

// The port is opened again when its wait has to watch another set of lines; a new polarity alone
// leaves it open. An index of -1 keeps the stored value, unlike index 0 in the line list, which
// removes the start gate. With "Keine" the selections for line and polarity are dropped and the
// stored ones stay.
const StartGateCase kStartGateCases[] = {
    {"LineChosenReopens", kNoLine, 0, "COM5", 1, 0, kCtsLine, 0, true, true, kDsr | kCts},
    {"LineSwitchedReopens", kDcdLine, 0, "COM5", 3, 0, kRiLine, 0, true, true, kDsr | kRi},
    {"LineRemovedReopens", kCtsLine, 1, "COM5", 0, 1, kNoLine, 1, true, true, kDsr},
    {"PolarityOnlyKeepsThePortOpen", kCtsLine, 0, "COM5", 1, 1, kCtsLine, 1, false, true,
     kDsr | kCts},
    {"NothingChangedKeepsThePortOpen", kDcdLine, 1, "COM5", 2, 1, kDcdLine, 1, false, true,
     kDsr | kDcd},
    // Neither list selected: the start gate stays, also a polarity no item shows.
    {"NoSelectionKeepsTheStartGate", kDcdLine, 5, "COM5", -1, -1, kDcdLine, 5, false, true,
     kDsr | kDcd},
    {"NoSelectionKeepsNoStartGate", kNoLine, 5, "COM5", -1, -1, kNoLine, 5, false, true, kDsr},
    {"NoLineToKeineKeepsThePortOpen", kNoLine, 1, "COM5", 0, 0, kNoLine, 0, false, true, kDsr},
    {"NewPortOpensWithTheNewLine", kNoLine, 0, "COM12", 2, 1, kDcdLine, 1, true, true, kDsr | kDcd},
    {"KeineKeepsTheStartGate", kCtsLine, 1, "Keine", 3, 0, kCtsLine, 1, false, false, 0},
};

INSTANTIATE_TEST_SUITE_P(PortChoice, StartGateChoice, ::testing::ValuesIn(kStartGateCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// COM5 is open with the start gate as stored; the operator's choice goes in with OK.
TEST_P(StartGateChoice, OkTakesTheStartGateAndReopensForANewLine) {
    const StartGateCase& c = GetParam();
    line.present = {3, 5, 12};
    barrier.scanComPorts();
    FakePortChoiceView dialog;
    barrier.fillPortList(dialog);
    // Stored before the open, so that the first wait already watches the old start line.
    setStartLine(c.lineBefore);
    setStartPolarity(c.polarityBefore);
    openPort(5);
    // Taken after the first open, so that the checks below see only what OK caused.
    const int waitsBefore = line.waitCalls;
    const std::vector<int> opensBefore = line.opened;

    barrier.preparePortChoice(dialog);
    const auto chosen = std::find(dialog.ports.begin(), dialog.ports.end(), c.chosenPort);
    ASSERT_NE(chosen, dialog.ports.end());
    dialog.setPortIndex(static_cast<int>(chosen - dialog.ports.begin()));
    // Written straight into the fake's fields, so the cases can also leave a list with nothing
    // selected.
    dialog.startLineSelected = c.lineIndex;
    dialog.startAlgSelected = c.polarityIndex;
    barrier.applyPortChoice(dialog);

    EXPECT_EQ(barrier.settings().startLine, c.line);
    EXPECT_EQ(barrier.settings().startPolarity, c.polarity);
    EXPECT_EQ(comPort.connected(), c.open);
    EXPECT_EQ(line.opened.size(), opensBefore.size() + (c.reopened ? 1 : 0));
    // The old port is closed once, for a reopen as well as for "Keine".
    EXPECT_EQ(line.closes, c.reopened || !c.open ? 1 : 0);
    // With the port closed there is no wait to check, so the value of watched in the "Keine" case
    // is not looked at.
    if (c.open) {
        // After a reopen the condition asks for a later wait than the first one; waiting alone
        // could still be true from the old port, and watchedLines would then be read too early.
        if (c.reopened)
            ASSERT_TRUE(line.waitUntil(
                [&](const FakeSerialLine& l) { return l.waiting && l.waitCalls > waitsBefore; }));
        else
            EXPECT_EQ(line.waitCalls, waitsBefore) << "the first wait goes on";
        EXPECT_EQ(line.watchedLines, c.watched);
        EXPECT_TRUE(shown.ledsShown);
    }
    barrier.closePort();
}

TEST_F(PortChoice, AFailedReopenForANewStartLineIsRaised) {
    openPort(5);
    barrier.preparePortChoice(dialog);
    // Index 2 is DCD. The port stays the same, so it is the new line alone that calls for the
    // reopen.
    dialog.setStartLineIndex(2);
    // Set after the first open, so that this one succeeded and the reopen fails.
    line.openError = EBUSY;
    std::string message;
    try {
        barrier.applyPortChoice(dialog);
    } catch (const RaceTimerError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Unable to open com port: " + std::to_string(EBUSY));
    // The old connection was given up before the new open was tried and is not restored.
    EXPECT_FALSE(comPort.connected());
    EXPECT_FALSE(shown.ledsShown);
    EXPECT_EQ(barrier.settings().port, 5);
    EXPECT_EQ(barrier.settings().startLine, ModemLine::Dcd) << "kept for the next open";

    // OK once more with the port back opens it and watches the new line.
    line.openError = 0;
    // Prepared from the kept settings, the dialog shows COM5 and DCD again. Nothing differs from
    // what is stored, but OK opens the port because it is closed.
    barrier.preparePortChoice(dialog);
    barrier.applyPortChoice(dialog);
    ASSERT_TRUE(comPort.connected());
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    EXPECT_EQ(line.watchedLines, kDsr | ModemStatus::kRlsdOn);
    barrier.closePort();
}
