// The participants in the recovery file: every rider with his texts exactly as loaded, and a
// file without them (every file written before they existed) reads exactly as before.

#include "recovery/RecoveryFile.h"
#include "timing/ProtocolTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
const std::string kPolish = "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"; // Łukasz Żółć

RecoveryState stateWith(std::vector<Participant> riders) {
    RecoveryState s;
    s.bootId = "b";
    s.race = {true, -5, true, false, false, true};
    if (!riders.empty())
        s.participants.list = std::make_shared<const ParticipantList>(std::move(riders));
    return s;
}

std::string fileOf(const RecoveryState& state) {
    return recoveryFileBytes(takeRecoverySnapshot(ProtocolTable(), {}, state));
}
} // namespace

TEST(ParticipantRecovery, RidersComeBackExactlyAndAFileWithoutThemIsUnchanged) {
    const RecoveryState kept = stateWith({
        {"7", kPolish, "KS \"Orze\xC5\x82\"; Gda\xC5\x84sk", "M; 40%", "10:00:30"},
        {"3", "Eva\t\xC3\x96lz", "", "", ""},
        {"A=1", "=", "%41", ";;", "\x7F"},
    });
    const std::string bytes = fileOf(kept);
    EXPECT_NE(bytes.find("\r\nParticipant=7;" + kPolish +
                         ";KS \"Orze\xC5\x82\"%3B Gda\xC5\x84sk;M%3B 40%25;10:00:30\r\n"
                         "Participant=3;Eva%09\xC3\x96lz;;;\r\n"),
              std::string::npos);
    const auto back = parseRecoveryFile(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, kept);
    EXPECT_EQ(back->participants.riders().riders(), kept.participants.riders().riders());

    // Without participants the file is the one written before they existed, line for line.
    const std::string none = fileOf(stateWith({}));
    EXPECT_EQ(none.substr(none.rfind('\0') + 1),
              "RaceTimerRecovery=1\r\nBootId=b\r\nRaceStarted=1\r\nRaceStartTick=-5\r\nClock=1\r\n"
              "Ended=0\r\nStart=0\r\nStop=1\r\nCanSort=0\r\nCurrentRow=1\r\n");
    ASSERT_TRUE(parseRecoveryFile(none));
    EXPECT_TRUE(parseRecoveryFile(none)->participants.riders().empty());
}

TEST(ParticipantRecovery, AGarbledRiderLineMakesTheFileNoRecoveryFile) {
    const std::string good = fileOf(stateWith({{"7", "A", "B", "C", "D"}}));
    ASSERT_TRUE(parseRecoveryFile(good));
    for (const char* line :
         {"Participant=", "Participant=7;A;B;C", "Participant=7;A;B;C;D;E", "Participant=;A;B;C;D",
          "Participant=7;A%4;B;C;D", "Participant=7;A%G1;B;C;D", "Participant=7;A;B;C;%"}) {
        SCOPED_TRACE(line);
        std::string bytes = good;
        bytes.replace(bytes.find("Participant=7;A;B;C;D"), 21, line);
        EXPECT_FALSE(parseRecoveryFile(bytes));
    }
    // A number twice is no list the reader would have given.
    EXPECT_FALSE(parseRecoveryFile(good + "Participant=7;X;;;\r\n"));
    EXPECT_TRUE(parseRecoveryFile(good + "Participant=8;X;;;\r\n"));
}
