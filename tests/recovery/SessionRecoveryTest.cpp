/*
 * Checks the two decisions taken when a kept session is restored: whether the table shows a
 * competitor still on course, and which race state to carry on with. The second builds on the kept
 * boot id, the current one, the kept race and the table rows. Unless the boot is known to be the
 * same, a started race or a running competitor makes the result kRaceEndedByReboot; otherwise the
 * kept race comes back as it was. Both tests run through tables of cases whose rows give only tick
 * and time.
 */
#include "recovery/SessionRecovery.h"
#include "timing/ProtocolTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A competitor row by its tick and time cells; the other cells do not count.
struct RowCells {
    std::string tick;
    std::string time;
};

// Row 0 is the header, so entry i lands in row i + 1 and three entries need a row count of 4. An
// empty list leaves the table alone, because a count of 1 would leave no row below the header.
void fill(ProtocolTable& table, const std::vector<RowCells>& rows) {
    if (!rows.empty())
        table.setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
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
    // A competitor is running when the tick is filled and the time is empty. The last case has its
    // only such row behind a finished and a blank one, so the search must not stop early, and its
    // tick of -7 shows that negative ticks count.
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

TEST(SessionRecovery, HeaderRowIsNoCompetitor) {
    ProtocolTable table;
    fill(table, {{"1000", "0:00:01,00"}});
    // Gives the header the very pattern that means running in a competitor row, a tick without a
    // time. Row 1 is finished, so a true result could come only from the header.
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
    };
    // Two unknown boot ids compare equal as strings but do not count as the same boot. On another
    // boot, tick 5 without a time is enough for a reboot even though no race was started; with the
    // time 0:00:01,00 beside it, the kept state is returned.
    const std::vector<Case> cases = {
        {"same boot, race running", "boot-a", "boot-a", kRunningRace, {{"1000", ""}}, false},
        {"same boot, nothing started", "boot-a", "boot-a", kNotStarted, {}, false},
        {"other boot, race started", "boot-a", "boot-b", kRunningRace, {}, true},
        {"other boot, competitor on course", "boot-a", "boot-b", kNotStarted, {{"5", ""}}, true},
        {"other boot, every competitor in",
         "boot-a",
         "boot-b",
         kNotStarted,
         {{"5", "0:00:01,00"}},
         false},
        {"other boot, nothing started", "boot-a", "boot-b", kNotStarted, {}, false},
        {"boot unknown now, race started", "", "", kRunningRace, {}, true},
        {"boot unknown now, kept boot known", "boot-a", "", kRunningRace, {}, true},
        {"boot unknown now, nothing started", "", "", kNotStarted, {}, false},
    };
    for (const Case& c : cases) {
        RecoveryState kept;
        kept.bootId = c.keptBoot;
        kept.race = c.kept;
        const RaceRestore restore = raceToRestore(kept, c.currentBoot, tableWith(c.rows));
        EXPECT_EQ(restore.rebooted, c.rebooted) << c.what;
        // The expected race follows from the flag: the fixed ended state after a reboot, otherwise
        // the kept one with its start tick and button flags unchanged.
        EXPECT_EQ(restore.race, c.rebooted ? kRaceEndedByReboot : c.kept) << c.what;
    }
}

// The case table compares only against the constant itself, so a wrong value in it would pass
// there; its flags are pinned here.
TEST(SessionRecovery, RebootEndsTheRace) {
    EXPECT_FALSE(kRaceEndedByReboot.started);
    EXPECT_FALSE(kRaceEndedByReboot.clockRunning);
    EXPECT_TRUE(kRaceEndedByReboot.ended);
    EXPECT_FALSE(kRaceEndedByReboot.startEnabled);
    EXPECT_FALSE(kRaceEndedByReboot.stopEnabled);
}
