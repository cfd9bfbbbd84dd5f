/*
 * Checks the recovery file's byte format in both directions. A snapshot is turned into bytes,
 * parsed back and compared, and damaged texts must be refused whole. The bytes are a protocol
 * file's text, a NUL, then the state as key=value lines. Good files come from real snapshots
 * through the writer, while the bad ones are assembled by hand, since the writer would not produce
 * them.
 */
#include "recovery/RecoveryFile.h"
#include "reports/ExampleProtocol.h"
#include "reports/FileTestUtil.h"
#include "reports/ProtocolFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const ProtocolFileSettings kSettings{true, {"a", "b c"}};

// The example race ends with this call, so the tests work on what the snapshot itself holds.
RecoverySnapshot exampleSnapshot() {
    ExampleRace example;
    return takeRecoverySnapshot(example.table, kSettings,
                                {.bootId = "0d6c5f2e-6a1b-4c43-9d0e-3f1a2b4c5d6e",
                                 .race = example.race.recoveryState(),
                                 .canSort = example.table.canSort(),
                                 .currentRow = example.table.currentRow(),
                                 .openFinish = {},
                                 .participants = {}});
}

RecoverySnapshot emptySnapshot(RecoveryState state = {}) {
    return takeRecoverySnapshot(ProtocolTable(), {}, std::move(state));
}

std::string stateText(const std::string& lines) {
    // The NUL is added as a counted string because a plain "\0" literal would be taken as empty
    // and the separator lost.
    return protocolFileText(ProtocolTable(), {}) + std::string(1, '\0') + lines;
}

// CurrentRow=1 is the one row that fits the empty table used with these lines: 0 is the header and
// 2 lies past the end.
const std::string kGoodState = "RaceTimerRecovery=1\r\nBootId=b\r\nRaceStarted=1\r\n"
                               "RaceStartTick=-5\r\nClock=1\r\nEnded=0\r\nStart=0\r\nStop=1\r\n"
                               "CanSort=1\r\n"
                               "CurrentRow=1\r\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Changes the first match only. A pattern that is not found makes replace throw, so a mistyped
    // case cannot pass on as unchanged good text.
    text.replace(text.find(from), from.size(), to);
    return text;
}
} // namespace

TEST(RecoveryFile, StateComesBackAndTheProtocolPartLoadsAsAProtocol) {
    RecoverySnapshot snapshot = exampleSnapshot();
    // Both flags must be set here, or a parser that left them false would still pass the
    // comparison below.
    ASSERT_TRUE(snapshot.state.race.started);
    ASSERT_TRUE(snapshot.state.canSort);
    const std::string protocolText = protocolFileText(snapshot.table, kSettings);
    const std::string bytes = recoveryFileBytes(snapshot);
    // rfind with position 0 can match only at the start, so this says the file begins with the
    // protocol text and the NUL.
    EXPECT_EQ(bytes.rfind(protocolText + std::string(1, '\0'), 0), 0u);

    const auto state = parseRecoveryFile(bytes);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, snapshot.state);

    // The load command reads the same file as the protocol and nothing of the state.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("T.recovery"));
    writeBytes(name, bytes);
    ProtocolTable loaded;
    ProtocolFileSettings settings;
    ASSERT_TRUE(loadProtocolFile(loaded, settings, name).loaded());
    // Writing the loaded table out again must give the same text, which shows that no state line
    // leaked into the table or the settings.
    EXPECT_EQ(protocolFileText(loaded, settings), protocolText);
    EXPECT_EQ(settings.userSettings, (std::vector<std::string>{"a", "b c"}));
}

// The cases without a started race keep tick 0 and a stopped clock, because the parser refuses
// other values there. An ended race that is not marked started is still accepted.
TEST(RecoveryFile, EveryRaceStateAndTheExtremeTicksSurvive) {
    RecoverySnapshot s = emptySnapshot();
    for (const RaceRecoveryState race :
         {RaceRecoveryState{false, 0, false, false, true, false},
          RaceRecoveryState{true, INT32_MIN, true, false, false, true},
          RaceRecoveryState{true, INT32_MAX, false, true, false, false},
          RaceRecoveryState{true, 0, true, true, true, false},
          RaceRecoveryState{false, 0, false, true, false, true}}) {
        s.state.race = race;
        const auto back = parseRecoveryFile(recoveryFileBytes(s));
        ASSERT_TRUE(back) << race.raceStartTick;
        EXPECT_EQ(back->race, race) << race.raceStartTick;
    }
}

TEST(RecoveryFile, ABootIdThatIsNoIdIsWrittenAsUnknown) {
    RecoverySnapshot s = emptySnapshot();
    // Written as it stands, this id would put a second Clock=1 line into the state. The writer
    // leaves the id empty instead, and an empty id parses.
    s.state.bootId = "evil\r\nClock=1";
    const auto back = parseRecoveryFile(recoveryFileBytes(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bootId, "");
    EXPECT_FALSE(back->race.clockRunning);
}

TEST(RecoveryFile, MalformedFilesAreRefused) {
    // Without this check, every refusal below could come from a fault in the shared base text.
    // Some cases need two edits to isolate one fault: for the clock without a race, the tick is
    // also set to 0, so that Clock=1 is all that is wrong.
    ASSERT_TRUE(parseRecoveryFile(stateText(kGoodState))) << "the base case is good";
    const std::string protocol = protocolFileText(ProtocolTable(), {});
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no state", protocol},
        {"state but no protocol", std::string(1, '\0') + kGoodState},
        {"not a protocol", "GenerelSettings\r\n" + std::string(1, '\0') + kGoodState},
        {"other version", stateText(replaced(kGoodState, "Recovery=1", "Recovery=2"))},
        {"no magic line", stateText(replaced(kGoodState, "RaceTimerRecovery=1\r\n", ""))},
        {"line missing", stateText(replaced(kGoodState, "CanSort=1\r\n", ""))},
        {"line repeated", stateText(replaced(kGoodState, "CanSort=1", "Clock=1"))},
        {"unknown key", stateText(replaced(kGoodState, "CanSort=1", "Sort=1"))},
        {"line without =", stateText(replaced(kGoodState, "CanSort=1", "CanSort"))},
        {"extra line", stateText(kGoodState + "x=1\r\n")},
        {"flag not 0 or 1", stateText(replaced(kGoodState, "Ended=0", "Ended=yes"))},
        {"stop flag empty", stateText(replaced(kGoodState, "Stop=1", "Stop="))},
        {"tick not a number", stateText(replaced(kGoodState, "Tick=-5", "Tick=5x"))},
        {"tick too large", stateText(replaced(kGoodState, "Tick=-5", "Tick=2147483648"))},
        {"clock without a race",
         stateText(replaced(replaced(kGoodState, "RaceStarted=1", "RaceStarted=0"), "Tick=-5",
                            "Tick=0"))},
        {"start tick without a race",
         stateText(replaced(replaced(kGoodState, "RaceStarted=1", "RaceStarted=0"), "Clock=1",
                            "Clock=0"))},
        {"row 0 is the header", stateText(replaced(kGoodState, "CurrentRow=1", "CurrentRow=0"))},
        {"row past the table", stateText(replaced(kGoodState, "CurrentRow=1", "CurrentRow=2"))},
        {"odd boot id", stateText(replaced(kGoodState, "BootId=b", "BootId=b c"))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(parseRecoveryFile(c.bytes)) << c.what;
}
