// The start schedule in the recovery file: the start order, the mapping of the clock of day to
// the ticks, the departures, the open start times and the missed windows come back exactly, and
// a file without them (every file written before they existed) reads exactly as before.

#include "recovery/RecoveryFile.h"
#include "timing/ProtocolTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const std::string kFixedLines =
    "RaceTimerRecovery=1\r\nBootId=b\r\nRaceStarted=1\r\nRaceStartTick=-5\r\nClock=1\r\n"
    "Ended=0\r\nStart=0\r\nStop=1\r\nCanSort=0\r\nCurrentRow=1\r\n";

RecoveryState baseState() {
    RecoveryState s;
    s.bootId = "b";
    s.race = {true, -5, true, false, false, true};
    return s;
}

// Numbers with the escaped characters in them, ticks at both ends of the counter, a wall clock
// past 32 bits.
RecoveryState keptSchedule() {
    RecoveryState s = baseState();
    s.startOrder = {"7", "3;A", "50%", "\xC3\x84"};
    s.schedule.clock = ScheduleClock{QDate(2027, 1, 5), 1799136000123, -2147483000};
    s.schedule.departures = {{"7", 2147483000, -2500}, {"3;A", -2147483648, 180}};
    s.schedule.openStarts.add(12);
    s.schedule.openStarts.add(-7);
    s.schedule.missedStarts = {"50%", "\xC3\x84"};
    s.schedule.dismissedStarts = {"9"};
    s.schedule.heldBack = {"3;A"};
    return s;
}

std::string fileOf(const RecoveryState& state) {
    return recoveryFileBytes(takeRecoverySnapshot(ProtocolTable(), {}, state));
}

std::string stateLines(const std::string& bytes) {
    return bytes.substr(bytes.rfind('\0') + 1);
}
} // namespace

TEST(ScheduleRecovery, TheScheduleComesBackExactlyAndAFileWithoutItIsUnchanged) {
    const RecoveryState kept = keptSchedule();
    const std::string bytes = fileOf(kept);
    EXPECT_EQ(stateLines(bytes), kFixedLines +
                                     "StartOrder=7;3%3BA;50%25;\xC3\x84\r\n"
                                     "ScheduleClock=2027-01-05;1799136000123;-2147483000\r\n"
                                     "Departure=7;2147483000;-2500\r\n"
                                     "Departure=3%3BA;-2147483648;180\r\n"
                                     "OpenStart=12,-7\r\n"
                                     "MissedStart=50%25\r\n"
                                     "MissedStart=\xC3\x84\r\n"
                                     "DismissedStart=9\r\n"
                                     "HeldBack=3%3BA\r\n");
    const auto back = parseRecoveryFile(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->startOrder, kept.startOrder);
    EXPECT_EQ(back->schedule, kept.schedule);
    EXPECT_EQ(*back, kept);

    // In any order, as the fixed lines.
    std::string shuffled = fileOf(baseState()) + "MissedStart=x\r\nOpenStart=3\r\n" +
                           "ScheduleClock=2026-12-31;0;5\r\nStartOrder=x\r\n";
    const auto reordered = parseRecoveryFile(shuffled);
    ASSERT_TRUE(reordered);
    EXPECT_EQ(reordered->schedule.clock, (ScheduleClock{QDate(2026, 12, 31), 0, 5}));
    EXPECT_EQ(reordered->schedule.missedStarts, std::vector<std::string>{"x"});

    // Without a schedule the file is the one written before it existed, line for line.
    const std::string none = fileOf(baseState());
    EXPECT_EQ(stateLines(none), kFixedLines);
    const auto plain = parseRecoveryFile(none);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->startOrder.empty());
    EXPECT_EQ(plain->schedule, ScheduleRecoveryState{});
}

TEST(ScheduleRecovery, AGarbledScheduleLineMakesTheFileNoRecoveryFile) {
    const std::string good = fileOf(baseState());
    ASSERT_TRUE(parseRecoveryFile(good + "Departure=1;2;3\r\n"));
    for (const char* line : {
             "StartOrder=",
             "StartOrder=1;;2",
             "StartOrder=1;%4",
             "ScheduleClock=",
             "ScheduleClock=2027-01-05;1;2;3",
             "ScheduleClock=2027-02-30;1;2",
             "ScheduleClock=5.1.2027;1;2",
             "ScheduleClock=2027-01-05;1x;2",
             "ScheduleClock=2027-01-05;99999999999999999999;2",
             "ScheduleClock=2027-01-05;1;2147483648",
             "Departure=",
             "Departure=;1;2",
             "Departure=1;2",
             "Departure=1;x;2",
             "Departure=1;2;3;4",
             "OpenStart=",
             "OpenStart=1,,2",
             "OpenStart=x",
             "MissedStart=",
             "MissedStart=%G0",
         }) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parseRecoveryFile(good + line + "\r\n"));
    }
    // The lines kept once are refused twice; the repeated ones may repeat.
    for (const char* twice : {"StartOrder=1", "ScheduleClock=2027-01-05;1;2", "OpenStart=1"}) {
        SCOPED_TRACE(twice);
        const std::string once = good + twice + "\r\n";
        ASSERT_TRUE(parseRecoveryFile(once));
        EXPECT_FALSE(parseRecoveryFile(once + twice + "\r\n"));
    }
    EXPECT_TRUE(parseRecoveryFile(good + "MissedStart=1\r\nMissedStart=2\r\n"));
}
