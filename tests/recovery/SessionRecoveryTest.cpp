/*
 * Pins the decisions made about a kept session: who is still on the course, how many competitors
 * there are, what the user is asked, whether the race goes on and which race state comes back
 * after a reboot. Most cases are tables of RowCells which tableWith turns into a ProtocolContent,
 * so a case names just the two cells that decide. Throughout, a tick without a time means on the
 * course. raceGoesOn and raceToRestore combine that with the kept race flags, so a change to the
 * row rule shows up in several tests.
 */
#include "recovery/SessionRecovery.h"
#include "timing/ProtocolTable.h"

#include <gtest/gtest.h>

#include <array>

#include <string>
#include <vector>

namespace {
// A competitor row by its tick and time cells; the other cells do not count.
struct RowCells {
    // Empty means not started. Other text counts as a start, and that includes "0" and negative
    // ticks.
    std::string tick;
    // Empty until the competitor has a finishing time; once filled, the row no longer counts as
    // running.
    std::string time;
};

// Puts rows[i] into table row i + 1, because row 0 is the header.
void fill(ProtocolTable& table, const std::vector<RowCells>& rows) {
    // Without this check an empty list would set the count to 1 and take away the blank row the
    // table starts with.
    if (!rows.empty())
        table.setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        // Even a row with blank tick and time gets a number, so the "blank row" case also shows
        // that a number alone makes nobody running.
        table.setCell(ProtocolTable::kColNumber, row, std::to_string(row));
        table.setCell(ProtocolTable::kColTick, row, rows[i].tick);
        table.setCell(ProtocolTable::kColTime, row, rows[i].time);
    }
}

ProtocolContent tableWith(const std::vector<RowCells>& rows) {
    ProtocolTable table; // the header and one blank row
    fill(table, rows);
    return table;
}

// A race in full swing as the recovery file keeps it.
const RaceRecoveryState kRunningRace{.started = true,
                                     .raceStartTick = -5,
                                     .clockRunning = true,
                                     .ended = false,
                                     .startEnabled = false,
                                     .stopEnabled = true};
const RaceRecoveryState kNotStarted{};
} // namespace

TEST(SessionRecovery, anyCompetitorRunning) {
    struct Case {
        const char* what;
        std::vector<RowCells> rows;
        bool running;
    };
    // The last case puts the running row behind a finished and a blank one, so a search that stops
    // at either would miss it. Its tick of -7 shows that the sign does not matter.
    const std::vector<Case> cases = {
        {"no competitor", {}, false},
        {"blank row", {{"", ""}}, false},
        {"finished", {{"1000", "0:00:01,00"}}, false},
        {"started, no time", {{"1000", ""}}, true},
        {"time without tick", {{"", "0:00:01,00"}}, false},
        {"running behind finished rows", {{"1000", "0:00:01,00"}, {"", ""}, {"-7", ""}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(anyCompetitorRunning(tableWith(c.rows)), c.running) << c.what;
}

// The spare row and the header are nobody; a start-list row not yet started is a competitor.
TEST(SessionRecovery, CompetitorsAndThoseOnTheCourseAreCountedAlikeInTableAndFile) {
    ProtocolTable table;
    table.setupTable();
    // The header plus the six rows below.
    table.setRowCount(7);
    const std::vector<std::array<std::string, 3>> rows = {
        // number, time, tick
        {"7", "1,00", "1000"}, // finished
        {"3", "", "-20"},      // on the course
        {"12", "", ""},        // from the start list, not started
        {"", "", "5"},         // started without a number
        {"4", "", "0"},        // on the course, started at tick 0
        {"", "", ""},          // the spare row
    };
    // The file rows begin with the header as well, so both overloads have to skip the first row.
    std::vector<ProtocolContent::Row> fileRows = {table.rowTexts(0)};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        table.setCell(ProtocolTable::kColNumber, r, rows[i][0]);
        table.setCell(ProtocolTable::kColTime, r, rows[i][1]);
        table.setCell(ProtocolTable::kColTick, r, rows[i][2]);
        fileRows.push_back(table.rowTexts(r));
    }
    // Numbers 7, 3, 12 and 4 and the nameless starter at tick 5 make five. Of these 3, 4 and the
    // nameless one have a tick but no time, which makes three on the course.
    EXPECT_EQ(countCompetitors(table), (CompetitorCount{5, 3}));
    EXPECT_EQ(countCompetitors(fileRows), (CompetitorCount{5, 3}));
    EXPECT_EQ(countCompetitors(ProtocolTable()), (CompetitorCount{0, 0}));
    // Here even the header is missing; the count must stay at zero and not wrap below it.
    EXPECT_EQ(countCompetitors(std::vector<ProtocolContent::Row>{}), (CompetitorCount{0, 0}));
}

TEST(SessionRecovery, TheRecoveryQuestionSaysWhatItBringsBack) {
    const std::string first = "Protokoll der letzten Sitzung wiederherstellen?\n";
    // The first number is all competitors, the second those on the course. With nobody on the
    // course the second half becomes "keiner", and with no competitors at all it is dropped.
    EXPECT_EQ(recoveryQuestion({12, 3}), first + "12 Teilnehmer, davon 3 auf der Strecke.");
    EXPECT_EQ(recoveryQuestion({1, 1}), first + "1 Teilnehmer, davon 1 auf der Strecke.");
    EXPECT_EQ(recoveryQuestion({12, 0}), first + "12 Teilnehmer, keiner auf der Strecke.");
    EXPECT_EQ(recoveryQuestion({0, 0}), first + "Keine Teilnehmer.");
}

TEST(SessionRecovery, raceGoesOn) {
    // Both started and ended are set, so a started race alone is no reason to go on.
    const RaceRecoveryState ended{.started = true, .raceStartTick = 5, .ended = true};
    const struct {
        const char* what;
        RaceRecoveryState race;
        std::vector<RowCells> rows;
        bool goesOn;
    } cases[] = {
        {"running, competitors out", kRunningRace, {{"1000", ""}}, true},
        {"running, everyone in", kRunningRace, {{"1000", "0:00:01,00"}}, true},
        {"ended, everyone in", ended, {{"1000", "0:00:01,00"}}, false},
        {"ended, a late starter out", ended, {{"1000", "0:00:01,00"}, {"9000", ""}}, true},
        {"nothing started, a start list", kNotStarted, {{"", ""}, {"", ""}}, false},
        {"nothing started, empty", kNotStarted, {}, false},
        {"not started, a loaded protocol with one out", kNotStarted, {{"7", ""}}, true},
    };
    // Either reason is enough: a race still running, even with everyone in, or a row with a tick
    // and no time, even after the end or without a start.
    for (const auto& c : cases)
        EXPECT_EQ(raceGoesOn(c.race, tableWith(c.rows)), c.goesOn) << c.what;
}

// The header gets a tick and no time, which in a competitor's row would mean running. Row 1 is
// finished, so a true result could come from the header alone.
TEST(SessionRecovery, HeaderRowIsNoCompetitor) {
    ProtocolTable table;
    fill(table, {{"1000", "0:00:01,00"}});
    table.setCell(ProtocolTable::kColTick, 0, "1000");
    table.setCell(ProtocolTable::kColTime, 0, "");
    EXPECT_FALSE(anyCompetitorRunning(table));
}

TEST(SessionRecovery, raceToRestore) {
    struct Case {
        const char* what;
        std::string keptBoot;
        std::string currentBoot;
        RaceRecoveryState kept;
        std::vector<RowCells> rows;
        bool rebooted;
        // Not simply the opposite of rebooted: both are false when the boot differs but nothing
        // was under way.
        bool sameBoot;
    };
    // On another boot the race counts as cut off if it had started or a competitor is on the
    // course. An unknown current boot is never the same boot, even when the kept id is empty too,
    // so two empty ids must not be taken for a match.
    const std::vector<Case> cases = {
        {"same boot, race running", "boot-a", "boot-a", kRunningRace, {{"1000", ""}}, false, true},
        {"same boot, nothing started", "boot-a", "boot-a", kNotStarted, {}, false, true},
        {"other boot, race started", "boot-a", "boot-b", kRunningRace, {}, true, false},
        {"other boot, competitor on course",
         "boot-a",
         "boot-b",
         kNotStarted,
         {{"5", ""}},
         true,
         false},
        {"other boot, every competitor in",
         "boot-a",
         "boot-b",
         kNotStarted,
         {{"5", "0:00:01,00"}},
         false,
         false},
        {"other boot, nothing started", "boot-a", "boot-b", kNotStarted, {}, false, false},
        {"boot unknown now, race started", "", "", kRunningRace, {}, true, false},
        {"boot unknown now, kept boot known", "boot-a", "", kRunningRace, {}, true, false},
        {"boot unknown now, nothing started", "", "", kNotStarted, {}, false, false},
    };
    for (const Case& c : cases) {
        RecoveryState kept;
        kept.bootId = c.keptBoot;
        kept.race = c.kept;
        const RaceRestore restore = raceToRestore(kept, c.currentBoot, tableWith(c.rows));
        EXPECT_EQ(restore.rebooted, c.rebooted) << c.what;
        EXPECT_EQ(restore.sameBoot, c.sameBoot) << c.what;
        // The kept race comes back unchanged unless a reboot cut it off; then the fixed ended
        // state replaces it whole.
        EXPECT_EQ(restore.race, c.rebooted ? kRaceEndedByReboot : c.kept) << c.what;
    }
}

// raceToRestore is compared with this constant above, so its flags need a check of their own;
// otherwise a wrong constant would pass there unnoticed.
TEST(SessionRecovery, RebootEndsTheRace) {
    EXPECT_FALSE(kRaceEndedByReboot.started);
    EXPECT_FALSE(kRaceEndedByReboot.clockRunning);
    EXPECT_TRUE(kRaceEndedByReboot.ended);
    EXPECT_FALSE(kRaceEndedByReboot.startEnabled);
    EXPECT_FALSE(kRaceEndedByReboot.stopEnabled);
}
