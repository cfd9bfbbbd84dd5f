/*
 * Runs races through RaceControl and checks what each command leaves in the table, the buttons,
 * the clocks, the number box and the keyboard focus. RaceRig supplies the tick source, the table
 * and the recorded window state, so a test sets the time by hand, gives a command and reads the
 * result. START writes the tick into the current row and adds a spare row where needed, STOP turns
 * that tick into a duration and ranks the row, END stops the race clock, and RESET clears the
 * table once confirmed. Wrapped tick counters, unreadable tick cells and the lock-out after a
 * start have tests of their own.
 */
#include "timing/RaceControl.h"
#include "base/RaceTimerError.h"
#include "support/RaceRig.h"
#include "timing/ProtocolTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using B = RaceButton;

// The tick source starts at 50000, so ticks and durations cannot be mistaken for each other in the
// expected values.
class Race : public ::testing::Test, protected RaceRig {
protected:
    Race() : RaceRig(50000) {}

    // Start with a typed number, as Enter in the number box would.
    void startTyped(const std::string& number) {
        box.type(number);
        race.start();
    }

    // Checks a button twice, in the race control and in what the window was told, since a change
    // that is never announced would leave the window out of date.
    void expectButton(B b, bool enabled, Color color) {
        EXPECT_EQ(race.enabled(b), enabled) << static_cast<int>(b);
        EXPECT_EQ(race.color(b), color) << static_cast<int>(b);
        // What the window shows.
        EXPECT_EQ(shown.enabled[ShownRace::index(b)], enabled) << static_cast<int>(b);
        EXPECT_EQ(shown.color[ShownRace::index(b)], color) << static_cast<int>(b);
    }
};
} // namespace

TEST_F(Race, StartUpState) {
    expectButton(B::Start, true, Colors::Green);
    expectButton(B::Stop, false, Colors::ButtonFace);
    expectButton(B::End, false, Colors::ButtonFace);
    expectButton(B::Reset, false, Colors::ButtonFace);
    EXPECT_FALSE(shown.clockOn);
    EXPECT_FALSE(race.endTick());
    // Commands whose menu item is disabled do nothing.
    race.stop();
    race.reset();
    // No question was asked, so reset() gave up before the prompt and not because of an answer.
    EXPECT_TRUE(question.shown.empty());
    EXPECT_EQ(table.rowCount(), 2);
}

TEST_F(Race, FirstStartOnAFreshTable) {
    const int resetsBefore = columnResets;
    race.start();
    // The number 1 is the row index, as nothing was typed. The tick cell holds the raw start tick
    // until STOP replaces it, and the split is the distance to the first start, here zero.
    EXPECT_EQ(table.rowTexts(1), (ProtocolTable::Row{"-", "1", "", "0,00", "50000"}));
    EXPECT_EQ(table.rowTexts(2), (ProtocolTable::Row{"-", "", "", "", ""}));
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_EQ(race.raceStartTick(), 50000);
    expectButton(B::End, true, Colors::Blue);
    expectButton(B::Start, true, Colors::Green);
    EXPECT_FALSE(race.setupAllowed()) << "no settings and no start list in a race";
    EXPECT_FALSE(shown.setupAllowed);
    EXPECT_TRUE(shown.clockOn);
    EXPECT_TRUE(race.clockRunning());
    // The start also arms the lock-out, at the tick it was given.
    EXPECT_TRUE(race.lockedOutAt(50000));
    EXPECT_EQ(shown.time[1], 0);
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(shown.focus, RaceFocus::StartNumber);
    EXPECT_EQ(shown.exportUpdates, 1);
    EXPECT_EQ(columnResets, resetsBefore + 1) << "the new row lays the columns out again";
}

TEST_F(Race, StartNumbersFromRowBoxOrRowIndex) {
    // The number in the row is tried first, then the typed one, then the row index. 007 parses and
    // is written as 7, and $1F is read as hexadecimal 31. A leading blank is accepted but a
    // trailing one is not, so "9 " gives way to the typed 3. A zero is not used as a number,
    // whether listed or typed.
    struct Case {
        std::string inRow;
        std::string typed;
        std::string written;
    };
    // Row 1 of a fresh table each time, so the row index is 1.
    const Case cases[] = {
        {"", "12", "12"},   {"", "abc", "1"}, {"", "0", "1"},  {"", "", "1"},    {"007", "5", "7"},
        {"7a", "12", "12"}, {"7a", "x", "1"}, {" 9", "", "9"}, {"9 ", "3", "3"}, {"$1F", "", "31"},
        {"-4", "", "-4"},   {"0", "8", "1"}, // a listed 0 parses, so the typed number is not asked
    };
    for (const auto& c : cases) {
        // A rig for each case keeps the row index at 1, as a start moves the current row on.
        RaceRig rig(100);
        rig.table.setCell(ProtocolTable::kColNumber, 1, c.inRow);
        rig.box.type(c.typed);
        rig.race.start();
        EXPECT_EQ(rig.table.getCell(ProtocolTable::kColNumber, 1), c.written)
            << "row '" << c.inRow << "' typed '" << c.typed << "'";
    }
}

TEST_F(Race, AFullRace) {
    // Three starts at 50000, 51000 and 52000. The middle one has no typed number and takes its row
    // index 2; the splits count from the first start.
    startTyped("11");
    ticks.advance(1000);
    startTyped("");
    ticks.advance(1000);
    startTyped("33");
    ASSERT_EQ(column(table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"11", "2", "33", ""}));
    EXPECT_EQ(column(table, ProtocolTable::kColSplit),
              (std::vector<std::string>{"0,00", "1,00", "2,00", ""}));
    EXPECT_TRUE(race.lockedOutAt(ticks.now() + 49)) << "each START arms the lock-out at its tick";
    EXPECT_FALSE(race.lockedOutAt(ticks.now() + 50));

    // The spare row is current; select 33 and stop him first (out of start order).
    table.selectRow(3);
    expectButton(B::Stop, true, Colors::Red);
    expectButton(B::Start, false, Colors::ButtonFace);
    // startTick() follows the selected row: rider 33 started at 52000.
    EXPECT_EQ(race.startTick(), 52000);
    ticks.advance(10000); // 33: 10,00
    race.stop();
    // The finished row moves above the running ones, which keep their order. Its tick cell now
    // holds the duration, 62000 - 52000 = 10000, in place of the start tick.
    EXPECT_EQ(column(table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"33", "11", "2", ""}));
    EXPECT_EQ(column(table, ProtocolTable::kColTime),
              (std::vector<std::string>{"10,00", "", "", ""}));
    EXPECT_EQ(column(table, ProtocolTable::kColTick)[0], "10000");
    EXPECT_EQ(column(table, ProtocolTable::kColPlace),
              (std::vector<std::string>{"1", "-", "-", "-"}));
    EXPECT_EQ(table.currentRow(), 2) << "the earliest starter still running";
    expectButton(B::Stop, true, Colors::Red);
    EXPECT_EQ(race.startTick(), 50000);

    // 11 and then 2 finish; 2 was faster.
    ticks.advance(1); // 11: 62001 - 50000 = 12,001 ms
    race.stop();
    EXPECT_EQ(table.currentRow(), 3);
    ticks.advance(9); // 2: 62010 - 51000 = 11,010 ms
    race.stop();
    EXPECT_EQ(column(table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"33", "2", "11", ""}));
    // Times are cut to hundredths, not rounded up: 12001 ms shows as 12,00. Rider 2 with 11010 ms
    // passes rider 11, who was stopped before him.
    EXPECT_EQ(column(table, ProtocolTable::kColTime),
              (std::vector<std::string>{"10,00", "11,01", "12,00", ""}));
    EXPECT_EQ(column(table, ProtocolTable::kColPlace),
              (std::vector<std::string>{"1", "2", "3", "-"}));
    EXPECT_EQ(table.currentRow(), 4) << "the spare row";
    expectButton(B::Start, true, Colors::Green);
    expectButton(B::Stop, false, Colors::ButtonFace);
    EXPECT_EQ(shown.time[1], 0);

    // A finished row shows its own time on the lower clock and offers no command.
    table.selectRow(2);
    expectButton(B::Start, false, Colors::ButtonFace);
    expectButton(B::Stop, false, Colors::ButtonFace);
    // The clock shows the stored duration, which does not change as the ticks go on.
    EXPECT_EQ(shown.time[1], 11010);
    EXPECT_EQ(box.text(), "2");

    race.endRace();
    EXPECT_EQ(race.endTick(), ticks.now()) << "the race clock stands where END stopped it";
    EXPECT_FALSE(shown.clockOn);
    expectButton(B::End, false, Colors::ButtonFace);
    expectButton(B::Start, false, Colors::ButtonFace);
    expectButton(B::Reset, true, Colors::Black);
    EXPECT_EQ(shown.focus, RaceFocus::ResetButton);

    // A late starter after END: the race clock goes on from the first start.
    table.selectRow(4);
    ticks.set(70000);
    startTyped("44");
    // The split is 70000 - 50000, still counted from the first start of the race and not from END.
    EXPECT_EQ(table.getCell(ProtocolTable::kColSplit, 4), "20,00");
    EXPECT_TRUE(shown.clockOn);
    EXPECT_FALSE(race.enabled(B::End));
    EXPECT_TRUE(race.enabled(B::Reset));
    EXPECT_EQ(race.endTick(), 62010) << "a start after END leaves where END stopped the clock";
    // Restoring from its own kept state isolates what that state leaves out.
    race.restoreRace(race.recoveryState());
    EXPECT_FALSE(race.endTick()) << "the recovery file keeps no END tick";
}

TEST_F(Race, TiesShareAPlace) {
    // Both start at tick 50000. The second start counts although the lock-out is armed, so start()
    // does not consult it; that is left to the caller.
    startTyped("1");
    startTyped("2");
    table.selectRow(1);
    // The durations are 12341 and 12349 ms. They differ, yet both read 12,34, and the place goes
    // by the hundredths.
    ticks.advance(12341);
    race.stop();
    ticks.advance(8);
    race.stop();
    EXPECT_EQ(column(table, ProtocolTable::kColTime),
              (std::vector<std::string>{"12,34", "12,34", ""}));
    EXPECT_EQ(column(table, ProtocolTable::kColPlace), (std::vector<std::string>{"1", "1", "-"}));
    EXPECT_EQ(column(table, ProtocolTable::kColNumber), (std::vector<std::string>{"1", "2", ""}))
        << "stopped first stays above";
}

TEST_F(Race, StopOnTheLastRowDoesNotMoveBeforeRanking) {
    startTyped("5");
    // This cuts off the spare row, which was current, and the current row falls back to the
    // running rider in row 1.
    table.setRowCount(2); // a loaded protocol whose last row is running
    ASSERT_EQ(table.currentRow(), 1);
    ticks.advance(500);
    race.stop();
    EXPECT_EQ(table.rowTexts(1), (ProtocolTable::Row{"1", "5", "0,50", "0,00", "500"}));
    EXPECT_EQ(table.rowCount(), 2);
}

TEST_F(Race, DurationsAcrossTheTickWrap) {
    struct Case {
        std::int32_t start;
        std::int32_t duration;
        const char* text;
    };
    // Differences must be taken modulo 2^32. A start at -500 that runs for 1234 ms stops at tick
    // 734, and 734 + 500 gives the duration back; a start at INT32_MAX - 499 stops at a negative
    // tick. The last case, 61005 ms, reads 1.01,00, a minute and a second.
    const Case cases[] = {
        {INT32_MAX - 499, 1000, "1,00"},    // signed overflow at 2^31
        {-500, 1234, "1,23"},               // unsigned wrap at 2^32
        {INT32_MAX, 3600000, "1:00.00,00"}, // a long race across 2^31
        {-1, 61005, "1.01,00"},
    };
    for (const auto& c : cases) {
        RaceRig rig(c.start);
        rig.race.start();
        EXPECT_EQ(rig.table.getCell(ProtocolTable::kColTick, 1), std::to_string(c.start));
        // The start made the spare row current, so the rider has to be selected again before the
        // lower clock and STOP apply to him.
        rig.table.selectRow(1);
        rig.ticks.advance(c.duration);
        rig.race.clockTick();
        EXPECT_EQ(rig.shown.time[0], c.duration);
        EXPECT_EQ(rig.shown.time[1], c.duration);
        rig.race.stop();
        EXPECT_EQ(rig.table.getCell(ProtocolTable::kColTime, 1), c.text) << c.start;
        EXPECT_EQ(rig.table.getCell(ProtocolTable::kColTick, 1), std::to_string(c.duration));
    }
}

TEST_F(Race, ARaceMayStartAtTickZero) {
    // Zero is a valid start tick, so it cannot double as the mark for no race yet. If it did, the
    // second start would read 0,00 instead of 2,00.
    ticks.set(0);
    race.start();
    ticks.set(2000);
    race.start();
    EXPECT_EQ(table.getCell(ProtocolTable::kColSplit, 2), "2,00")
        << "the second start must not restart the race clock";
    EXPECT_FALSE(shown.setupAllowed);
}

TEST_F(Race, ResetCancelledChangesNothing) {
    race.start();
    race.endRace();
    question.answers = {YesNoQuestion::kNo};
    race.reset();
    ASSERT_EQ(question.shown.size(), 1u);
    // The captions OK and Abbrechen hold for this question alone; Ja and Nein are back afterwards,
    // also when the answer was no. The focus is on No, so that a stray key does not delete the
    // protocol.
    const auto& s = question.shown[0];
    EXPECT_EQ(s.question, "Protokoll wird gelöscht!");
    EXPECT_EQ(s.yesCaption, "OK");
    EXPECT_EQ(s.noCaption, "Abbrechen");
    EXPECT_EQ(s.focus, YesNoQuestion::Focus::No);
    EXPECT_EQ(question.yesCaption, "Ja");
    EXPECT_EQ(question.noCaption, "Nein");
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.getCell(ProtocolTable::kColNumber, 1), "1");
    EXPECT_TRUE(race.enabled(B::Reset));
}

TEST_F(Race, ResetConfirmedStartsANewRace) {
    box.items = {"1", "2"};
    race.start();
    ticks.advance(3000);
    race.endRace();
    question.answers = {YesNoQuestion::kYes};
    // Emptied so that the zeros checked below must come from reset() and not from an earlier
    // update.
    shown.time = {};
    const int resetsBefore = columnResets;
    race.reset();
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.rowTexts(1), ProtocolTable::Row{});
    EXPECT_EQ(table.getCell(ProtocolTable::kColPlace, 0), "Platz");
    EXPECT_EQ(shown.time[0], 0);
    EXPECT_EQ(shown.time[1], 0);
    EXPECT_TRUE(box.items.empty());
    EXPECT_FALSE(race.endTick());
    EXPECT_FALSE(shown.clockOn);
    expectButton(B::Start, true, Colors::Green);
    expectButton(B::Reset, false, Colors::ButtonFace);
    expectButton(B::End, false, Colors::ButtonFace);
    EXPECT_EQ(shown.focus, RaceFocus::StartButton);
    EXPECT_TRUE(race.setupAllowed());
    EXPECT_TRUE(shown.setupAllowed);
    EXPECT_EQ(question.yesCaption, "Ja");
    EXPECT_EQ(columnResets, resetsBefore + 1);

    // The next start is the first of a new race.
    ticks.advance(5000);
    // The tick is 50000 + 3000 + 5000 = 58000, and the split of 0,00 shows that the old race start
    // is forgotten.
    race.start();
    EXPECT_EQ(table.getCell(ProtocolTable::kColSplit, 1), "0,00");
    EXPECT_EQ(race.raceStartTick(), 58000);
    EXPECT_TRUE(race.enabled(B::End));
}

// A tick cell edited by hand into no number: every command that passes over the row still works
// and the row itself neither starts nor stops.
TEST_F(Race, GarbageInTheTickColumnNeverBlocksTheTable) {
    // Needs a blank table at tick 50000. It leaves two running riders, a current spare row 3 and
    // tick 51000, then spoils the tick cell of row 1.
    const auto garbleRow1 = [this] {
        race.start();
        ticks.advance(1000);
        race.start();
        table.setCell(ProtocolTable::kColTick, 1, "12x");
    };
    // act must not throw, and check then looks at the state it left.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"selecting the row", [&] { table.selectRow(1); },
         [&] {
             EXPECT_EQ(table.currentRow(), 1);
             expectButton(B::Stop, false, Colors::ButtonFace);
             expectButton(B::Start, false, Colors::ButtonFace);
             EXPECT_EQ(shown.time[1], 0);
             EXPECT_EQ(box.text(), "1");
         }},
        {"RESET",
         [&] {
             race.endRace();
             question.answers = {YesNoQuestion::kYes};
             race.reset();
         },
         [&] {
             EXPECT_EQ(table.rowCount(), 2);
             EXPECT_EQ(table.rowTexts(1), ProtocolTable::Row{});
             expectButton(B::Start, true, Colors::Green);
             expectButton(B::Reset, false, Colors::ButtonFace);
         }},
        {"START on the spare row, which adds a row", [&] { race.start(); },
         [&] {
             // The header, the two earlier starters, the new one and a fresh spare row make 5. The
             // good tick in row 3 shows that the bad cell in row 1 did not disturb the new start.
             EXPECT_EQ(table.rowCount(), 5);
             EXPECT_EQ(table.getCell(ProtocolTable::kColTick, 3), "51000");
             EXPECT_EQ(table.getCell(ProtocolTable::kColNumber, 3), "3");
             EXPECT_EQ(table.currentRow(), 4);
         }},
        {"restoring a race that stood on the row",
         [&] {
             table.selectRow(1);
             race.restoreRace({true, 50000, true, false, false, true});
         },
         [&] { expectButton(B::Stop, false, Colors::ButtonFace); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the table, the race state and the ticks are brought back
        // to the beginning before each.
        table.clearTable();
        table.setupTable();
        race.restoreRace({});
        ticks.set(50000);
        garbleRow1();
        EXPECT_NO_THROW(c.act());
        c.check();
    }
}

TEST_F(Race, GarbageTickAtStopWritesNothing) {
    race.start();
    table.selectRow(1);
    // The cell is spoilt after the row was selected, so STOP is still on and the command gets as
    // far as reading the tick. It then throws before writing the time or the duration.
    table.setCell(ProtocolTable::kColTick, 1, "bad");
    EXPECT_THROW(race.stop(), RaceTimerError);
    EXPECT_EQ(table.getCell(ProtocolTable::kColTime, 1), "");
    EXPECT_EQ(table.getCell(ProtocolTable::kColTick, 1), "bad");
}

TEST_F(Race, ClockTimerShowsCompetitorOnlyWhileStopIsAvailable) {
    race.start();
    ticks.advance(1500);
    // Emptied so that the lower clock has a value only if clockTick() sends one.
    shown.time = {};
    race.clockTick();
    EXPECT_EQ(shown.time[0], 1500);
    EXPECT_FALSE(shown.time[1].has_value()) << "the spare row is selected";
    table.selectRow(1);
    ticks.advance(10);
    race.clockTick();
    EXPECT_EQ(shown.time[1], 1510);
}

TEST(RaceLockOut, RunsFiftyMillisecondsFromItsArmingTickAndIsNotExtended) {
    // Also across the wrap of the 32-bit tick counter.
    for (const std::int32_t armedAt : {1000, 2147483630, -20}) {
        RaceRig rig(0);
        EXPECT_FALSE(rig.race.lockedOutAt(0)) << "nothing armed yet";
        rig.race.startLockoutAt(armedAt);
        // Added as unsigned because 2147483630 + 30 lies beyond the largest signed value; the
        // conversion back gives the wrapped tick.
        rig.race.startLockoutAt(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(armedAt) + 30u));
        auto at = [&](std::uint32_t after) {
            return rig.race.lockedOutAt(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(armedAt) + after));
        };
        // A tick just before the arming one must not count as locked, although its unsigned
        // distance from there is huge.
        EXPECT_FALSE(rig.race.lockedOutAt(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(armedAt) - 1u)))
            << armedAt;
        EXPECT_TRUE(at(0)) << armedAt;
        EXPECT_TRUE(at(49)) << armedAt << ": re-arming within the lock-out extended nothing";
        EXPECT_FALSE(at(50)) << armedAt;
        // At 60 the first lock-out is over, so this call arms a new one that covers 60 to 109.
        rig.race.startLockoutAt(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(armedAt) + 60u));
        EXPECT_TRUE(at(109)) << armedAt;
        EXPECT_FALSE(at(110)) << armedAt;
    }
}
