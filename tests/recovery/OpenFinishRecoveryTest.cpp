// The open finish times in the recovery file: kept with their ticks, and a file without them
// (every file written before they existed) reads exactly as before.

#include "recovery/RecoveryFile.h"
#include "recovery/SessionRecovery.h"
#include "reports/ProtocolFile.h"
#include "support/RaceRig.h"

#include <gtest/gtest.h>

#include <string>

namespace {
RecoveryState stateWith(std::initializer_list<std::int32_t> open) {
    RecoveryState s;
    s.bootId = "b";
    s.race = {true, -5, true, false, false, true};
    for (std::int32_t tick : open)
        s.openFinish.add(tick);
    return s;
}

std::string fileOf(const RecoveryState& state) {
    return recoveryFileBytes(takeRecoverySnapshot(ProtocolTable(), {}, state));
}
} // namespace

TEST(OpenFinishRecovery, OpenTimesComeBackInTheirOrderAndAFileWithoutThemIsUnchanged) {
    // Oldest first, whatever the ticks (a race across the counter's wrap).
    const RecoveryState kept = stateWith({2147483000, -2147483000, 5});
    const std::string bytes = fileOf(kept);
    EXPECT_NE(bytes.find("\r\nOpenFinish=2147483000,-2147483000,5\r\n"), std::string::npos);
    const auto back = parseRecoveryFile(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, kept);

    // Without open times the file is the one written before they existed, line for line.
    const std::string none = fileOf(stateWith({}));
    EXPECT_EQ(none.find("OpenFinish"), std::string::npos);
    EXPECT_EQ(none.substr(none.rfind('\0') + 1),
              "RaceTimerRecovery=1\r\nBootId=b\r\nRaceStarted=1\r\nRaceStartTick=-5\r\nClock=1\r\n"
              "Ended=0\r\nStart=0\r\nStop=1\r\nCanSort=0\r\nCurrentRow=1\r\n");
    ASSERT_TRUE(parseRecoveryFile(none));
    EXPECT_TRUE(parseRecoveryFile(none)->openFinish.empty());
}

TEST(OpenFinishRecovery, AGarbledOpenFinishLineMakesTheFileNoRecoveryFile) {
    const std::string good = fileOf(stateWith({7}));
    for (const char* line : {"OpenFinish=", "OpenFinish=x", "OpenFinish=1,", "OpenFinish=,1",
                             "OpenFinish=1,,2", "OpenFinish=99999999999"}) {
        SCOPED_TRACE(line);
        std::string bytes = good;
        bytes.replace(bytes.find("OpenFinish=7"), 12, line);
        EXPECT_FALSE(parseRecoveryFile(bytes));
    }
    // Twice is once too often, as for every line.
    EXPECT_FALSE(parseRecoveryFile(good + "OpenFinish=8\r\n"));
    // A fixed line still missing is not made up for by it.
    std::string missing = good;
    missing.erase(missing.find("CanSort=0\r\n"), 11);
    EXPECT_FALSE(parseRecoveryFile(missing));
}

// Race control takes the kept times back and announces them, so the window and the pages show
// them; they can be given to the runners as before the crash.
TEST(OpenFinishRecovery, RestoredOpenTimesCanBeAssigned) {
    RaceRig rig{1000};
    rig.race.start();
    int announced = 0;
    QObject::connect(&rig.race, &RaceControl::openFinishTimesChanged, [&] { ++announced; });
    OpenFinishTimes kept;
    kept.add(9000);
    rig.race.restoreOpenFinishTimes(kept);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(rig.race.openFinishTimes(), kept);
    EXPECT_EQ(rig.race.assignOpenFinish(9000, "1"), RaceControl::AssignResult::Assigned);
    EXPECT_EQ(rig.table.getCell(ProtocolTable::kColTime, 1), "8,00");
}
