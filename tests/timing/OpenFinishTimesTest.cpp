// Open finish times: a finish edge that finds nobody running selected is kept with its tick, and
// the operator gives it to a competitor later (or drops it). The barrier's edges are handed to
// it directly, as the port's thread hands them over, at ticks the test chooses.

#include "barrier/LightBarrier.h"
#include "barrier/LineEdge.h"
#include "support/BarrierRig.h"
#include "timing/TickColumn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {
constexpr std::uint32_t kDsr = ModemStatus::kDsrOn;

struct OpenFinishRig {
    explicit OpenFinishRig(bool gate = false) {
        b.change([gate](BarrierSettings& s) {
            s.port = 5;
            if (gate)
                s.startLine = ModemLine::Cts;
        });
        // Both LEDs green, as an armed finish line has them.
        barrier.toggleStopLed();
        // Race control's entries in the same journal as the barrier's, in order.
        QObject::connect(&rig.race, &RaceControl::journalEntry, &b.shown.context,
                         [this](const JournalEntry& e) { journal.push_back(e); });
        QObject::connect(&rig.race, &RaceControl::openFinishTimesChanged, &b.shown.context,
                         [this] { ++announced; });
    }

    // n competitors started by key, one a second from tick 10000 (numbers 1..n).
    void startByKey(int n) {
        for (int i = 0; i < n; ++i) {
            rig.ticks.set(10000 + 1000 * i);
            rig.race.start();
        }
    }
    // The finish beam broken at tick (and closed again 20 ms later); the fate of the break.
    EdgeFate finishBeam(std::int32_t tick) {
        rig.ticks.set(tick);
        barrier.onEdge(LineEdge{tick, kDsr, ModemLine::Dsr});
        const EdgeFate fate = *lastEdgeFate();
        barrier.onEdge(LineEdge{tick + 20, 0, ModemLine::Dsr});
        rig.ticks.set(tick + 20);
        return fate;
    }
    std::optional<EdgeFate> lastEdgeFate() const {
        for (auto it = journal.rbegin(); it != journal.rend(); ++it)
            if (it->event == JournalEvent::BarrierEdge)
                return it->fate;
        return std::nullopt;
    }
    std::vector<JournalEntry> entries(JournalEvent event) const {
        std::vector<JournalEntry> out;
        std::copy_if(journal.begin(), journal.end(), std::back_inserter(out),
                     [event](const JournalEntry& e) { return e.event == event; });
        return out;
    }
    int rowOf(const std::string& number) const {
        return rig.table.findRow(ProtocolTable::kColNumber, number);
    }
    std::string timeOf(const std::string& number) const {
        return rig.table.getCell(ProtocolTable::kColTime, rowOf(number));
    }
    std::optional<std::int32_t> msOf(const std::string& number) const {
        return TickColumn::finishMs(rig.table, rowOf(number));
    }
    std::string selectedNumber() const {
        return rig.table.getCell(ProtocolTable::kColNumber, rig.table.currentRow());
    }
    const std::vector<std::int32_t>& open() const { return rig.race.openFinishTimes().ticks(); }

    BarrierRig b{1000};
    RaceRig& rig = b.rig;
    LightBarrier& barrier = b.barrier;
    std::vector<JournalEntry>& journal = b.journal;
    int announced = 0;
};
} // namespace

// Which finish edges become open times, with and without a start gate, by the selected row,
// the LEDs and "Zieleinlauf: Nummern zuordnen". Where none is made, everything stays as it was.
TEST(OpenFinishTimes, AFinishEdgeThatFindsNobodyRunningSelectedIsKept) {
    enum class Selected { Finished, Running, NotStarted, NobodyRuns, AfterEndWithRunner };
    struct Case {
        const char* name;
        bool gate;
        Selected selected;
        bool finishAssign;
        bool startLedGreen;
        bool stopLedGreen;
        EdgeFate fate;
    };
    using F = EdgeFate;
    const Case cases[] = {
        {"finished row selected", false, Selected::Finished, false, true, true, F::OpenFinish},
        {"after END, one still out", false, Selected::AfterEndWithRunner, false, true, true,
         F::OpenFinish},
        {"STOPP LED switched off", false, Selected::Finished, false, true, false, F::NoCommand},
        {"nobody on the course", false, Selected::NobodyRuns, false, true, true, F::NoCommand},
        {"runner selected: STOP", false, Selected::Running, false, true, true, F::Stop},
        {"runner selected, numbers by hand", false, Selected::Running, true, true, true,
         F::OpenFinish},
        {"next to start, START armed", false, Selected::NotStarted, false, true, true, F::Start},
        {"next to start, START LED off", false, Selected::NotStarted, false, false, true,
         F::OpenFinish},
        {"gate: next to start selected", true, Selected::NotStarted, false, true, true,
         F::OpenFinish},
        {"gate: finished row selected", true, Selected::Finished, false, true, true, F::OpenFinish},
        {"gate: runner selected", true, Selected::Running, false, true, true, F::Stop},
        {"gate: numbers by hand", true, Selected::Running, true, true, true, F::OpenFinish},
        {"gate: STOPP LED off", true, Selected::Finished, false, true, false, F::LedRed},
        {"gate: nobody on the course", true, Selected::NobodyRuns, false, true, true, F::NoCommand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFinishRig r(c.gate);
        r.rig.race.setFinishAssign(c.finishAssign);
        r.startByKey(3); // 1, 2 and 3 on the course, row 4 waits
        r.rig.table.selectRow(2);
        r.rig.ticks.set(20000);
        r.rig.race.stop(); // 2 finishes
        switch (c.selected) {
        case Selected::Finished:
            r.rig.table.selectRow(r.rowOf("2"));
            break;
        case Selected::Running:
            r.rig.table.selectRow(r.rowOf("3"));
            break;
        case Selected::NotStarted:
            r.rig.table.selectRow(r.rig.table.rowCount() - 1);
            break;
        case Selected::NobodyRuns:
            for (const char* n : {"1", "3"}) {
                r.rig.table.selectRow(r.rowOf(n));
                r.rig.race.stop();
            }
            r.rig.table.selectRow(r.rowOf("2"));
            break;
        case Selected::AfterEndWithRunner:
            r.rig.race.endRace();
            break;
        }
        if (!c.startLedGreen)
            r.barrier.toggleStartLed();
        if (!c.stopLedGreen)
            r.barrier.toggleStopLed();
        const ProtocolContent before = r.rig.table;

        EXPECT_EQ(r.finishBeam(30000), c.fate);
        const bool opened = c.fate == EdgeFate::OpenFinish;
        EXPECT_EQ(r.open(),
                  opened ? std::vector<std::int32_t>{30000} : std::vector<std::int32_t>{});
        EXPECT_EQ(r.announced, opened ? 1 : 0);
        const auto journaled = r.entries(JournalEvent::OpenFinish);
        ASSERT_EQ(journaled.size(), opened ? 1u : 0u);
        if (opened) {
            EXPECT_EQ(journaled[0].tick, 30000);
            EXPECT_EQ(journaled[0].split, "20,00") << "the race clock's reading at the edge";
            // The protocol is as it was: the time waits for its competitor.
            for (int row = 1; row < before.rowCount(); ++row)
                EXPECT_EQ(r.rig.table.rowTexts(row), before.rowTexts(row)) << row;
            // Its own lock-out: the beam bouncing behind it makes no second one.
            r.rig.ticks.set(30030);
            r.barrier.onEdge(LineEdge{30030, kDsr, ModemLine::Dsr});
            EXPECT_EQ(r.lastEdgeFate(), EdgeFate::LockedOut);
            EXPECT_EQ(r.open().size(), 1u);
        }
    }
}

// F10 + Enter: the open time goes to the number in the box; his time is the open tick minus his
// start tick, ranked as after STOP, and the next finisher is proposed again.
TEST(OpenFinishTimes, AnAssignedTimeIsTheOpenTickMinusTheStartTick) {
    OpenFinishRig r;
    r.startByKey(3); // starts at 10000, 11000, 12000
    r.rig.table.selectRow(1);
    r.rig.ticks.set(40000);
    r.rig.race.stop();                   // 1: 30,00
    r.rig.table.selectRow(r.rowOf("1")); // the operator reads the winner's time
    ASSERT_EQ(r.finishBeam(41234), EdgeFate::OpenFinish);
    ASSERT_EQ(r.finishBeam(42500), EdgeFate::OpenFinish);
    EXPECT_EQ(r.open(), (std::vector<std::int32_t>{41234, 42500}));

    // Proposed: the earliest starter among those running, whatever row is selected.
    EXPECT_EQ(r.rig.race.expectedFinisherNumber(), "2");
    const ProtocolContent before = r.rig.table;

    // Refused, and nothing changes: nobody with that number runs, or the time is not open.
    EXPECT_EQ(r.rig.race.assignOpenFinish(41234, "1"), RaceControl::AssignResult::NotRunning);
    EXPECT_EQ(r.rig.race.assignOpenFinish(41234, "99"), RaceControl::AssignResult::NotRunning);
    EXPECT_EQ(r.rig.race.assignOpenFinish(41235, "2"), RaceControl::AssignResult::NoOpenTime);
    EXPECT_EQ(RaceControl::assignRefusal(RaceControl::AssignResult::NotRunning, "99"),
              "Nr. 99 ist nicht auf der Strecke");
    EXPECT_EQ(r.rig.table.rowTexts(2), before.rowTexts(2));
    EXPECT_EQ(r.open().size(), 2u);
    EXPECT_TRUE(r.entries(JournalEvent::OpenFinishAssigned).empty());

    // Given to 3 (an overtake: he crossed first), then the other one to 2.
    EXPECT_EQ(r.rig.race.assignOpenFinish(41234, "3"), RaceControl::AssignResult::Assigned);
    EXPECT_EQ(r.msOf("3"), 41234 - 12000);
    EXPECT_EQ(r.timeOf("3"), "29,23");
    EXPECT_EQ(r.rig.table.getCell(ProtocolTable::kColPlace, r.rowOf("3")), "1");
    EXPECT_EQ(r.open(), std::vector<std::int32_t>{42500});
    EXPECT_EQ(r.selectedNumber(), "2") << "the next finisher, as after STOP";
    EXPECT_TRUE(r.rig.shown.enabled[ShownRace::index(RaceButton::Stop)]);
    EXPECT_EQ(r.rig.race.assignOpenFinish(42500, "2"), RaceControl::AssignResult::Assigned);
    EXPECT_EQ(r.msOf("2"), 42500 - 11000);
    EXPECT_TRUE(r.open().empty());
    EXPECT_EQ(column(r.rig.table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"3", "1", "2", ""}));
    EXPECT_EQ(column(r.rig.table, ProtocolTable::kColPlace),
              (std::vector<std::string>{"1", "2", "3", "-"}));

    // Journaled with the open time's tick, the competitor and his new time.
    const auto assigned = r.entries(JournalEvent::OpenFinishAssigned);
    ASSERT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned[0].tick, 41234);
    EXPECT_EQ(assigned[0].number, "3");
    EXPECT_EQ(assigned[0].time, "29,23");
    EXPECT_EQ(assigned[0].ms, 41234 - 12000);
    EXPECT_NE(assigned[0].note.find("seit Tick 12000"), std::string::npos) << assigned[0].note;

    // F8 takes back the latest: 2 runs again, and his finish is an open time once more.
    r.rig.question.answers = {YesNoQuestion::kYes};
    r.rig.race.takeBackFinish();
    EXPECT_TRUE(r.timeOf("2").empty());
    EXPECT_EQ(r.open(), std::vector<std::int32_t>{42500});
    EXPECT_EQ(r.rig.race.assignOpenFinish(42500, "2"), RaceControl::AssignResult::Assigned);
    EXPECT_EQ(r.msOf("2"), 42500 - 11000);

    // A hand time in place of the assigned time: F8 still gives the beam break back.
    r.rig.race.setHandTime("2", "31,00");
    EXPECT_EQ(r.timeOf("2"), "31,00 H");
    r.rig.question.answers = {YesNoQuestion::kYes};
    r.rig.race.takeBackFinish();
    EXPECT_TRUE(r.timeOf("2").empty());
    EXPECT_EQ(r.open(), std::vector<std::int32_t>{42500});
}

// A time before a competitor's start cannot be his; a competitor the operator selected stays
// selected while another gets a time; a dropped time is journaled; RESET drops them all.
TEST(OpenFinishTimes, SelectionRefusalsDiscardAndReset) {
    OpenFinishRig r;
    r.startByKey(3);
    r.barrier.toggleStartLed(); // the barrier gives finishes only
    ASSERT_EQ(r.rig.table.currentRow(), 4) << "after F5: the next row to start";
    ASSERT_EQ(r.finishBeam(11500), EdgeFate::OpenFinish);
    EXPECT_EQ(r.rig.race.assignOpenFinish(11500, "3"), RaceControl::AssignResult::StartedLater);
    EXPECT_TRUE(r.timeOf("3").empty());

    ASSERT_EQ(r.finishBeam(50000), EdgeFate::OpenFinish);
    r.rig.table.selectRow(r.rowOf("3")); // the operator expects 3
    EXPECT_EQ(r.rig.race.expectedFinisherNumber(), "3");
    EXPECT_EQ(r.rig.race.assignOpenFinish(11500, "1"), RaceControl::AssignResult::Assigned);
    EXPECT_EQ(r.selectedNumber(), "3") << "his choice stands";
    EXPECT_EQ(r.rig.race.expectedFinisherNumber(), "3");

    EXPECT_TRUE(r.rig.race.discardOpenFinish(50000));
    EXPECT_FALSE(r.rig.race.discardOpenFinish(50000));
    EXPECT_TRUE(r.open().empty());
    const auto dropped = r.entries(JournalEvent::OpenFinishDiscarded);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NE(dropped[0].note.find("50000"), std::string::npos);

    ASSERT_EQ(r.finishBeam(60000), EdgeFate::Stop) << "3 is selected";
    r.rig.table.selectRow(r.rowOf("3"));
    ASSERT_EQ(r.finishBeam(61000), EdgeFate::OpenFinish);
    r.rig.race.endRace();
    r.rig.question.answers = {YesNoQuestion::kYes};
    const int before = r.announced;
    r.rig.race.reset();
    EXPECT_TRUE(r.open().empty());
    EXPECT_EQ(r.announced, before + 1);
}

// With "Zieleinlauf: Nummern zuordnen" the operator at the finish types the numbers in the order
// they crossed: each number + Enter takes the oldest open time. A number of nobody running, or
// Enter without open times, does what it always did.
TEST(OpenFinishTimes, TypedNumbersTakeTheOldestOpenTimesInTurn) {
    OpenFinishRig r;
    r.rig.race.setFinishAssign(true);
    r.startByKey(3);
    r.rig.table.selectRow(1);
    ASSERT_EQ(r.finishBeam(30000), EdgeFate::OpenFinish);
    ASSERT_EQ(r.finishBeam(31000), EdgeFate::OpenFinish);
    EXPECT_TRUE(r.timeOf("1").empty()) << "no STOP for the selected runner";

    r.rig.box.setText("2");
    r.rig.entry.enterPressed();
    EXPECT_EQ(r.msOf("2"), 30000 - 11000);
    EXPECT_EQ(r.rig.box.text(), "") << "ready for the next number";
    r.rig.box.setText("1");
    r.rig.entry.enterPressed();
    EXPECT_EQ(r.msOf("1"), 31000 - 10000);
    EXPECT_TRUE(r.open().empty());

    // No open time left: Enter on a runner's number stops him now, as before.
    r.rig.ticks.set(35000);
    r.rig.box.setText("3");
    r.rig.entry.enterPressed();
    EXPECT_EQ(r.msOf("3"), 35000 - 12000);
}

// Without open times and with the setting off, START by key still moves the selection to the
// next row to be started, so that F5 after F5 starts one competitor after another, and a STOP
// selects the earliest starter among those still out.
TEST(OpenFinishTimes, StartAfterStartAndTheNextFinisherStandAsBefore) {
    OpenFinishRig r;
    r.startByKey(3);
    EXPECT_EQ(r.rig.table.currentRow(), 4);
    EXPECT_TRUE(r.rig.shown.enabled[ShownRace::index(RaceButton::Start)]);
    EXPECT_EQ(r.rig.race.expectedFinisherNumber(), "1") << "nobody running selected";
    r.rig.table.selectRow(2);
    r.rig.ticks.set(30000);
    r.rig.race.stop();
    EXPECT_EQ(r.selectedNumber(), "1");
    EXPECT_EQ(r.finishBeam(31000), EdgeFate::Stop);
    EXPECT_EQ(r.selectedNumber(), "3");
    EXPECT_TRUE(r.open().empty());
    EXPECT_TRUE(r.entries(JournalEvent::OpenFinish).empty());
}
