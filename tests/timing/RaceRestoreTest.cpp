/*
 * Checks that a race control given a copied table and a kept state offers the same controls as the
 * one that ran the race. The cases drive a first Race into some state by commands, and
 * expectRestoredLikeTheOriginal() rebuilds it in a second one and compares the two. The last tests
 * restore hand-made states that do not fit the table or lack the race start.
 */
#include "support/RaceRig.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {
using B = RaceButton;

// The ticks begin at -20, as in a counter that has passed 2^31, so a negative start tick has to
// survive the restore too.
struct Race : RaceRig {
    Race() : RaceRig(-20) {}
    void start(const std::string& number) {
        // A test may have selected another row, so the spare row at the end is made current first.
        table.selectRow(table.rowCount() - 1);
        box.type(number);
        race.start();
    }
};

// A second race control takes over the first one's protocol and kept state, as after a crash:
// its controls must be those the commands left.
void expectRestoredLikeTheOriginal(Race& original) {
    Race restored;
    // The rows must exist before their cells are written; the copy begins at row 0 and includes
    // the header.
    restored.table.setRowCount(original.table.rowCount());
    for (int r = 0; r < original.table.rowCount(); ++r)
        for (int c = 0; c < ProtocolTable::kColCount; ++c)
            restored.table.setCell(c, r, original.table.getCell(c, r));
    // As the protocol load does it: the selection event once the cells are there.
    emit restored.table.rowSelected(restored.table.currentRow());
    restored.table.selectRow(original.table.currentRow());
    // The state comes last, because which buttons are offered also depends on the selected row and
    // its cells.
    restored.race.restoreRace(original.race.recoveryState());

    EXPECT_EQ(restored.race.recoveryState(), original.race.recoveryState());
    EXPECT_EQ(restored.race.raceStartTick(), original.race.raceStartTick());
    // The lower clock runs from startTick only while STOP is on.
    if (original.race.enabled(B::Stop)) {
        EXPECT_EQ(restored.race.startTick(), original.race.startTick());
    }
    for (B b : {B::Start, B::Stop, B::End, B::Reset}) {
        SCOPED_TRACE(static_cast<int>(b));
        EXPECT_EQ(restored.race.enabled(b), original.race.enabled(b));
        EXPECT_EQ(restored.race.color(b), original.race.color(b));
        EXPECT_EQ(restored.shown.enabled[ShownRace::index(b)],
                  original.shown.enabled[ShownRace::index(b)]);
        EXPECT_EQ(restored.shown.color[ShownRace::index(b)],
                  original.shown.color[ShownRace::index(b)]);
    }
    EXPECT_EQ(restored.race.clockRunning(), original.race.clockRunning());
    EXPECT_EQ(restored.shown.clockOn, original.shown.clockOn);
    EXPECT_EQ(restored.race.setupAllowed(), original.race.setupAllowed());
    EXPECT_EQ(restored.shown.setupAllowed, original.shown.setupAllowed);
}
} // namespace

TEST(RaceRestore, EveryStateTheCommandsReachComesBackWithTheSameControls) {
    const struct {
        const char* state;
        std::function<void(Race&)> reach;
    } cases[] = {
        {"no race", [](Race&) {}},
        {"running, first start at tick 0 of a wrapped counter",
         [](Race& r) {
             // A race start of 0 must come back as a known start and not as a missing one.
             r.ticks.set(0);
             r.start("1");
             r.ticks.advance(700);
             r.start("2");
         }},
        {"running, a running competitor selected",
         [](Race& r) {
             r.start("1");
             r.start("2");
             r.table.selectRow(1);
         }},
        {"ended",
         [](Race& r) {
             r.start("1");
             r.race.endRace();
         }},
        {"ended, a running latecomer selected",
         [](Race& r) {
             r.start("1");
             r.race.endRace();
             r.table.selectRow(1);
         }},
        {"running again after END",
         [](Race& r) {
             r.start("1");
             r.race.endRace();
             // After END the spare row is current and START is off. Leaving that row lets start()
             // select it anew, which offers START again; selecting the current row would raise
             // nothing.
             r.table.selectRow(1);
             r.start("2");
         }},
        {"reset",
         [](Race& r) {
             r.start("1");
             r.race.endRace();
             r.question.answers = {YesNoQuestion::kYes};
             r.race.reset();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Race original;
        c.reach(original);
        expectRestoredLikeTheOriginal(original);
    }
}

TEST(RaceRestore, AKeptStateNeverOffersStopOnAFinishedRowNorStartOnAStartedOne) {
    Race r;
    // Stopping moves the current row on to the spare row, hence the second selection of row 1
    // below.
    r.start("1");
    r.table.selectRow(1);
    r.race.stop();
    r.table.selectRow(1);
    // Current row: a finished competitor.
    ASSERT_FALSE(r.table.getCell(ProtocolTable::kColTime, r.table.currentRow()).empty());
    // The kept state is made by hand and does not match the finished row; the cells of the row win
    // for START and STOP, while the race clock and END follow the state.
    r.race.restoreRace({true, -20, true, false, true, true});
    EXPECT_FALSE(r.race.enabled(B::Stop));
    EXPECT_FALSE(r.race.enabled(B::Start));
    EXPECT_TRUE(r.race.clockRunning());
    EXPECT_TRUE(r.race.enabled(B::End));
}

TEST(RaceRestore, AnUnknownRaceStartLeavesTheRaceEndedAndTheNextStartBeginsTheClock) {
    Race r;
    r.start("1");
    r.race.restoreRace({false, 0, false, true, false, false});
    EXPECT_FALSE(r.race.clockRunning());
    EXPECT_FALSE(r.race.enabled(B::Start));
    EXPECT_FALSE(r.race.enabled(B::Stop));
    EXPECT_FALSE(r.race.enabled(B::End));
    EXPECT_TRUE(r.race.enabled(B::Reset));
    EXPECT_FALSE(r.shown.setupAllowed);
    r.ticks.set(5000);
    // The spare row is current already, so it must be left for start() to raise a selection and
    // turn START on.
    r.table.selectRow(1);
    r.start("2");
    // The clock begins at this start, not at the -20 still in the tick cell of row 1.
    EXPECT_EQ(r.race.raceStartTick(), 5000);
    EXPECT_EQ(r.race.recoveryState(), (RaceRecoveryState{true, 5000, true, true}));
}
