#include "barrier/LightBarrier.h"
#include "EventLoopGuard.h"
#include "app/RaceTimerApplication.h"
#include "app/RaceTimerError.h"
#include "barrier/TComPort.h"
#include "support/FakeBarrierView.h"
#include "support/FakePortChoiceView.h"
#include "support/FakeRaceView.h"
#include "support/FakeSerialLine.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {
constexpr LedKind kRed = LedKind::lkRed;
constexpr LedKind kGreen = LedKind::lkGreen;
constexpr std::uint32_t kDsr = ModemStatus::MS_DSR_ON;
constexpr std::uint32_t kCts = ModemStatus::MS_CTS_ON;

// Race control and the light barrier on a simulated port. DSR changes go through the port's
// event thread and the real hand-over to this (the UI) thread.
class BarrierFixture {
protected:
    BarrierFixture() : race(table, ticks, raceView, question), barrier(comPort, race, view) {
        race.initialize();
        table.SetupTable(raceView.clientWidth);
        barrier.initialize();
        auto inner = comPort.OnDSR;
        comPort.OnDSR = [this, inner] {
            inner();
            ++handled;
        };
        RaceTimerApplication::setErrorShower(
            [this](const std::string& t) { reports.push_back(t); });
    }
    ~BarrierFixture() { RaceTimerApplication::setErrorShower(nullptr); }

    void openPort(int port = 5) {
        barrier.SetPort(port);
        barrier.OpenConfiguredPort();
        ASSERT_TRUE(comPort.Connected());
    }

    // One DSR event with the modem-status word status, handled on this thread.
    void edge(std::uint32_t status) {
        const int before = handled;
        line.pushEvent(status);
        ASSERT_TRUE(processUntil([&] { return handled == before + 1; }));
    }

    void setLeds(LedKind start, LedKind stop) {
        while (barrier.ledKind(BarrierLed::Start) != start)
            barrier.LedStartClick();
        while (barrier.ledKind(BarrierLed::Stop) != stop)
            barrier.LedStopClick();
    }

    int rowsWith(int col) const {
        int n = 0;
        for (int r = 1; r < table.RowCount(); ++r)
            n += table.GetCell(col, r).empty() ? 0 : 1;
        return n;
    }
    int started() const { return rowsWith(ProtocolTable::kColTick); }
    int finished() const { return rowsWith(ProtocolTable::kColTime); }

    // START by key, then the lock-out's 50 ms pass.
    void startByKey() {
        race.mStartClick();
        ticks.advance(1000);
        barrier.TimerGesperrtTimer();
    }

    ProtocolTable table;
    FakeTickCounter ticks{50000};
    FakeRaceView raceView;
    FakeYesNoQuestion question;
    RaceControl race;
    FakeSerialLine line;
    TComPort comPort{line};
    FakeBarrierView view;
    LightBarrier barrier;
    int handled = 0;
    std::vector<std::string> reports;
};

class Barrier : public BarrierFixture, public ::testing::Test {};

enum class RaceState { Fresh, StopArmed, TwoRunning, Ended, LockedOut };
enum class Command { None, Start, Stop };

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

void PrintTo(const TriggerCase& c, std::ostream* os) {
    *os << c.name;
}

class Trigger : public BarrierFixture, public ::testing::TestWithParam<TriggerCase> {};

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

INSTANTIATE_TEST_SUITE_P(Barrier, Trigger, ::testing::ValuesIn(kTriggerCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST_P(Trigger, IssuesTheArmedCommand) {
    const TriggerCase& c = GetParam();
    openPort();
    barrier.SetAlg(c.alg);
    switch (c.state) {
    case RaceState::Fresh:
        break;
    case RaceState::StopArmed:
        startByKey();
        table.SelectRow(1);
        break;
    case RaceState::TwoRunning:
        startByKey();
        startByKey();
        table.SelectRow(1);
        break;
    case RaceState::Ended:
        startByKey();
        race.bEndClick();
        break;
    case RaceState::LockedOut:
        race.startLockout();
        break;
    }
    setLeds(c.ledStart, c.ledStop);
    const int startedBefore = started();
    const int finishedBefore = finished();
    const int lockoutsBefore = raceView.lockoutStarts;
    ticks.advance(700);

    edge(c.status);

    EXPECT_EQ(barrier.LastModemStatus(), c.status);
    EXPECT_EQ(started() - startedBefore, c.issued == Command::Start ? 1 : 0);
    EXPECT_EQ(finished() - finishedBefore, c.issued == Command::Stop ? 1 : 0);
    EXPECT_EQ(race.lockoutRunning(), c.lockoutAfter);
    EXPECT_EQ(raceView.lockoutOn, c.lockoutAfter);
    if (c.state == RaceState::LockedOut) {
        EXPECT_EQ(raceView.lockoutStarts, lockoutsBefore) << "a lock-out was started again";
    }
}

// The beam is broken while the window is busy (an export, a dialog) and whole again before the
// window gets to the event: START and STOP keep the moment the port's thread saw the change.
TEST_F(Barrier, ABusyWindowNeitherDelaysNorLosesAStartOrAFinish) {
    openPort();
    auto brokenWhileBusy = [&](std::int32_t at) {
        ticks.set(at);
        int reads = 0;
        line.waitUntil([&](const FakeSerialLine& l) { return (reads = l.statusReads), true; });
        const int before = handled;
        line.pushEvent(kDsr);
        ASSERT_TRUE(line.waitUntil([&](const FakeSerialLine& l) { return l.statusReads > reads; }));
        ticks.advance(2000);
        line.setStatus(0);
        ASSERT_TRUE(processUntil([&] { return handled == before + 1; }));
        edge(0); // whole again, seen once the window is free
    };

    setLeds(kGreen, kRed);
    brokenWhileBusy(60000);
    EXPECT_EQ(race.RaceStartTick(), 60000);
    EXPECT_EQ(table.GetCell(ProtocolTable::kColTick, 1), "60000");

    barrier.TimerGesperrtTimer();
    setLeds(kRed, kGreen);
    table.SelectRow(1);
    brokenWhileBusy(72340);
    EXPECT_EQ(table.GetCell(ProtocolTable::kColTick, 1), "12340");
    EXPECT_EQ(finished(), 1);
}

TEST_F(Barrier, StartUpState) {
    EXPECT_EQ(view.kind(BarrierLed::Start), kGreen);
    EXPECT_EQ(view.kind(BarrierLed::Stop), kRed);
    EXPECT_FALSE(view.shown);
    EXPECT_EQ(barrier.LastModemStatus(), 0x55555555u);
    EXPECT_EQ(barrier.PortMask(), 0u);
    EXPECT_EQ(barrier.Port(), 0);
    EXPECT_EQ(barrier.Alg(), 0);
}

TEST_F(Barrier, PortNumberKeepsItsLowEightBits) {
    barrier.SetPort(0x105);
    EXPECT_EQ(barrier.Port(), 5);
    barrier.SetPort(-1);
    EXPECT_EQ(barrier.Port(), 255);
}

TEST_F(Barrier, ConfiguredPortOpensAtStartUpWithStartArmed) {
    barrier.SetPort(5);
    barrier.LedStartClick();
    ASSERT_EQ(view.kind(BarrierLed::Start), kRed);
    barrier.OpenConfiguredPort();
    EXPECT_EQ(line.opened, std::vector<int>{5});
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(view.kind(BarrierLed::Start), kGreen);

    barrier.ClosePort();
    EXPECT_FALSE(comPort.Connected());
    EXPECT_FALSE(view.shown);
}

TEST_F(Barrier, StartUpOpenFailureIsSilent) {
    line.openError = EBUSY;
    barrier.SetPort(5);
    barrier.OpenConfiguredPort();
    EXPECT_FALSE(comPort.Connected());
    EXPECT_FALSE(view.shown);
    EXPECT_EQ(barrier.Port(), 5);
    EXPECT_TRUE(reports.empty());

    barrier.SetPort(0);
    barrier.OpenConfiguredPort();
    EXPECT_EQ(line.opened.size(), 1u) << "port 0 must not be opened";
}

TEST_F(Barrier, UnchangedStatusWordIsIgnoredWholeWordCounts) {
    openPort();
    edge(kDsr);
    EXPECT_EQ(started(), 1);
    barrier.TimerGesperrtTimer();
    edge(kDsr);
    EXPECT_EQ(started(), 1);
    // CTS changed, DSR still on: a different word passes and triggers.
    edge(kDsr | kCts);
    EXPECT_EQ(started(), 2);
}

TEST_F(Barrier, FirstEventAlwaysPasses) {
    openPort();
    barrier.SetAlg(1);
    edge(0);
    EXPECT_EQ(started(), 1);
    EXPECT_EQ(barrier.LastModemStatus(), 0u);
}

TEST_F(Barrier, LockOutAfterAnyStartUntilTheTimerFires) {
    openPort();
    race.mStartClick(); // F5
    ASSERT_TRUE(race.lockoutRunning());
    edge(kDsr);
    EXPECT_EQ(started(), 1);
    barrier.TimerGesperrtTimer();
    EXPECT_FALSE(race.lockoutRunning());
    EXPECT_FALSE(raceView.lockoutOn);
    edge(0);
    edge(kDsr);
    EXPECT_EQ(started(), 2);
}

TEST_F(Barrier, LastStatusSurvivesReopening) {
    openPort();
    edge(kDsr);
    barrier.TimerGesperrtTimer();
    barrier.ClosePort();
    barrier.OpenConfiguredPort();
    edge(kDsr);
    EXPECT_EQ(started(), 1);
}

TEST_F(Barrier, LedClicksToggleOnlyWithAPort) {
    struct Case {
        int port;
        BarrierLed led;
        LedKind before;
        LedKind after;
    };
    const Case cases[] = {
        {5, BarrierLed::Start, kGreen, kRed}, {5, BarrierLed::Start, kRed, kGreen},
        {5, BarrierLed::Stop, kRed, kGreen},  {5, BarrierLed::Stop, kGreen, kRed},
        {0, BarrierLed::Start, kGreen, kRed}, {0, BarrierLed::Start, kRed, kRed},
        {0, BarrierLed::Stop, kGreen, kRed},  {0, BarrierLed::Stop, kRed, kRed},
    };
    for (const Case& c : cases) {
        barrier.SetPort(5);
        if (c.led == BarrierLed::Start)
            setLeds(c.before, kRed);
        else
            setLeds(kRed, c.before);
        barrier.SetPort(c.port);
        if (c.led == BarrierLed::Start)
            barrier.LedStartClick();
        else
            barrier.LedStopClick();
        EXPECT_EQ(barrier.ledKind(c.led), c.after) << c.port;
        EXPECT_EQ(view.kind(c.led), c.after) << c.port;
    }
}

TEST_F(Barrier, UnpluggedPortClosesTellsOnceAndTheRaceGoesOn) {
    openPort();
    edge(kDsr);
    barrier.TimerGesperrtTimer();
    edge(0);
    ASSERT_EQ(started(), 1);

    line.failWait(ENODEV);
    ASSERT_TRUE(processUntil([&] { return !comPort.Connected(); }));
    EXPECT_FALSE(view.shown);
    EXPECT_FALSE(line.isOpen);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Die Lichtschranke an COM5 ist ausgefallen (Systemfehler " +
                              std::to_string(ENODEV) + "). START und STOPP weiter mit F5 und F9.");
    EXPECT_EQ(line.waitCalls, 3);

    race.mStartClick();
    EXPECT_EQ(started(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(barrier.Port(), 5) << "the next start-up tries the port again";
}

namespace {
class PortChoice : public Barrier {
protected:
    void SetUp() override {
        line.present = {3, 5, 12};
        barrier.ScanComPorts();
        barrier.FillPortList(dialog);
    }
    int indexOf(const std::string& text) const {
        for (int i = 0; i < dialog.portItemCount(); ++i)
            if (dialog.portItemText(i) == text)
                return i;
        return -1;
    }

    FakePortChoiceView dialog;
};
} // namespace

TEST_F(PortChoice, ListHoldsThePortsFound) {
    EXPECT_EQ(barrier.PortMask(), 0x000C0814u);
    EXPECT_EQ(dialog.ports, (std::vector<std::string>{"Keine", "COM3", "COM5", "COM12"}));

    FakeSerialLine none;
    TComPort otherPort(none);
    LightBarrier other(otherPort, race, view);
    other.ScanComPorts();
    FakePortChoiceView empty;
    other.FillPortList(empty);
    EXPECT_EQ(empty.ports, std::vector<std::string>{"Keine"});
}

TEST_F(PortChoice, PreparationSelectsTheCurrentChoice) {
    struct Case {
        int port;
        std::int32_t alg;
        int portIndex;
        bool algEnabled;
        int algIndex;
    };
    const Case cases[] = {
        {5, 0, 2, true, 0},  {12, 1, 3, true, 1}, {0, 1, 0, false, 1},
        {7, 0, -1, true, 0}, {5, 2, 2, true, -1}, {5, -1, 2, true, -1},
    };
    for (const Case& c : cases) {
        barrier.SetPort(c.port);
        barrier.SetAlg(c.alg);
        barrier.PreparePortChoice(dialog);
        EXPECT_EQ(dialog.portSelected, c.portIndex) << c.port << "/" << c.alg;
        EXPECT_EQ(dialog.algEnabled, c.algEnabled) << c.port << "/" << c.alg;
        EXPECT_EQ(dialog.algSelected, c.algIndex) << c.port << "/" << c.alg;
    }
}

TEST_F(PortChoice, KeineClosesThePortAndKeepsThePolarity) {
    openPort(5);
    barrier.SetAlg(1);
    barrier.PreparePortChoice(dialog);
    dialog.setPortIndex(0);
    dialog.setAlgIndex(0);
    barrier.ApplyPortChoice(dialog);
    EXPECT_FALSE(comPort.Connected());
    EXPECT_FALSE(view.shown);
    EXPECT_EQ(barrier.Port(), 0);
    EXPECT_EQ(barrier.Alg(), 1);
}

TEST_F(PortChoice, NewPortClosesTheOldAndOpensTheNew) {
    openPort(5);
    barrier.PreparePortChoice(dialog);
    dialog.setPortIndex(indexOf("COM12"));
    dialog.setAlgIndex(1);
    barrier.ApplyPortChoice(dialog);
    EXPECT_EQ(line.opened, (std::vector<int>{5, 12}));
    EXPECT_EQ(line.closes, 1);
    EXPECT_TRUE(comPort.Connected());
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(barrier.Port(), 12);
    EXPECT_EQ(barrier.Alg(), 1);
    barrier.ClosePort();
}

TEST_F(PortChoice, SamePortNeitherClosesNorReopensButTakesThePolarity) {
    openPort(5);
    barrier.PreparePortChoice(dialog);
    dialog.setAlgIndex(1);
    barrier.ApplyPortChoice(dialog);
    EXPECT_EQ(line.opened, std::vector<int>{5});
    EXPECT_EQ(line.closes, 0);
    EXPECT_TRUE(comPort.Connected());
    EXPECT_EQ(barrier.Alg(), 1);
    barrier.ClosePort();
}

TEST_F(PortChoice, OpenFailureIsRaisedAndKeepsTheChosenNumber) {
    barrier.PreparePortChoice(dialog);
    dialog.setPortIndex(indexOf("COM3"));
    line.openError = EBUSY;
    std::string message;
    try {
        barrier.ApplyPortChoice(dialog);
    } catch (const RaceTimerError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Unable to open com port: " + std::to_string(EBUSY));
    EXPECT_FALSE(comPort.Connected());
    EXPECT_FALSE(view.shown);
    EXPECT_EQ(barrier.Port(), 3);
}

TEST_F(PortChoice, MissingConfiguredPortWithoutChoiceClearsTheNumberOnly) {
    barrier.SetPort(7);
    barrier.PreparePortChoice(dialog);
    ASSERT_EQ(dialog.portSelected, -1);
    barrier.ApplyPortChoice(dialog);
    EXPECT_EQ(barrier.Port(), 0);
    EXPECT_TRUE(line.opened.empty());
    EXPECT_EQ(line.closes, 0);
}

TEST_F(PortChoice, PortWithoutPolarityStoresMinusOne) {
    barrier.SetPort(5);
    barrier.SetAlg(2);
    barrier.PreparePortChoice(dialog);
    ASSERT_EQ(dialog.algSelected, -1);
    dialog.setPortIndex(indexOf("COM3"));
    barrier.ApplyPortChoice(dialog);
    EXPECT_EQ(barrier.Alg(), -1);
    EXPECT_EQ(barrier.Port(), 3);
    barrier.ClosePort();
}
