/*
 * Runs the taking back of a finish against a started race and checks what is left in the table, on
 * the buttons and clocks, and in the journal. The tests drive the race through a shared rig:
 * finishes come in at chosen ticks, the most recent one is taken back with a prepared answer, and
 * later finishes are timed again. Times are finish tick minus start tick in milliseconds, so a
 * competitor who started at 10000 and stops at 20000 shows 10,00. Other cases cover a refusal,
 * nothing to take back, a race already ended, a finish arriving during the question, a loaded
 * protocol and the order of the next stops.
 */
#include "reports/ProtocolFile.h"
#include "support/RaceRig.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {
using Q = YesNoQuestion;

struct TakeBackRig : StartedRaceRig {
    using StartedRaceRig::StartedRaceRig;
    // The answer must be in place before the call, because the question is put and answered inside
    // takeBackFinish(). Assigning the list, not appending to it, drops an answer left over from a
    // call that asked nothing.
    void takeBack(int answer) {
        question.answers = {answer};
        race.takeBackFinish();
    }
};
} // namespace

// The start ticks are 10000, 11000 and 12000 for 1, 2 and 3. A take-back must leave them alone, as
// the second finish is measured from them again.
TEST(TakeBack, FinishedAgainAfterTakingBackGetsTheTimeHeWouldHaveHad) {
    // How many finishes are taken back, most recent first; each is then finished again.
    struct Case {
        const char* name;
        int steps;
    };
    for (const Case c : {Case{"one", 1}, Case{"two", 2}}) {
        SCOPED_TRACE(c.name);
        TakeBackRig rig;
        rig.stopAt("2", 20000); // 9,00
        rig.stopAt("1", 21000); // 11,00
        // The reverse of the finishing order: 1 came in last, at 21000, so he is asked about
        // first.
        const std::vector<std::string> asked = {"1", "2"};
        for (int i = 0; i < c.steps; ++i) {
            // Later than both finishes, so a start wrongly set to the moment of the take-back
            // would show up in the tick column below.
            rig.ticks.set(21500 + i);
            rig.takeBack(Q::kYes);
            const std::string n = asked[static_cast<std::size_t>(i)];
            ASSERT_EQ(rig.question.shown.size(), static_cast<std::size_t>(i + 1));
            const auto& shown = rig.question.shown.back();
            EXPECT_EQ(shown.question, "Zieleinlauf von Nr. " + n + " zurücknehmen?");
            EXPECT_EQ(shown.focus, Q::Focus::No);
            EXPECT_EQ(shown.yesCaption, "Ja");
            EXPECT_EQ(shown.noCaption, "Nein");
            EXPECT_EQ(rig.cell(n, ProtocolTable::kColTime), "");
            EXPECT_EQ(rig.cell(n, ProtocolTable::kColPlace), "-");
            EXPECT_EQ(rig.cell(n, ProtocolTable::kColTick), n == "1" ? "10000" : "11000")
                << "running again from his original start";
            // Back among those on course in start order; the next STOP is for 1, who started
            // first of them; the clocks run.
            EXPECT_EQ(column(rig.table, ProtocolTable::kColNumber),
                      (c.steps == 1 || i == 0 ? std::vector<std::string>{"2", "1", "3", ""}
                                              : std::vector<std::string>{"1", "2", "3", ""}));
            // Also holds after the second step: 2 is out again as well, but 1 started a second
            // before him.
            EXPECT_EQ(rig.table.currentRow(), rig.table.findRow(ProtocolTable::kColNumber, "1"));
            EXPECT_TRUE(rig.race.enabled(RaceButton::Stop));
            EXPECT_EQ(rig.race.color(RaceButton::Stop), Colors::Red);
            EXPECT_FALSE(rig.race.enabled(RaceButton::Start));
            EXPECT_TRUE(rig.shown.clockOn);
            EXPECT_EQ(rig.box.text(), "1");
            EXPECT_EQ(rig.shown.focus, RaceFocus::StartNumber);
            rig.ticks.set(22000);
            rig.race.clockTick();
            // 22000 - 10000: the clock counts on from the original start, with the time spent
            // finished included.
            EXPECT_EQ(rig.shown.time[1], 12000);
            const JournalEntry& e = rig.entries.back();
            EXPECT_EQ(e.event, JournalEvent::TakeBack);
            EXPECT_EQ(e.number, n);
            // The journal keeps the time that was removed: 21000 - 10000 for 1, 20000 - 11000 for
            // 2.
            EXPECT_EQ(e.ms, n == "1" ? 11000 : 9000);
        }
        if (c.steps == 1) {
            // 2 keeps his finish and moves up to first place.
            EXPECT_EQ(rig.cell("2", ProtocolTable::kColPlace), "1");
            EXPECT_EQ(rig.cell("2", ProtocolTable::kColTime), "9,00");
        }
        // The real finishes, later.
        rig.stopAt("1", 30000);
        EXPECT_EQ(rig.cell("1", ProtocolTable::kColTime), "20,00");
        if (c.steps == 2) {
            rig.stopAt("2", 31000);
            // 31000 - 11000, the same 20,00 as 1 got from 30000 - 10000; the tie is intended for
            // the places checked below.
            EXPECT_EQ(rig.cell("2", ProtocolTable::kColTime), "20,00");
        }
        rig.stopAt("3", 40000);
        EXPECT_EQ(rig.cell("3", ProtocolTable::kColTime), "28,00");
        // Two taken back and finished again in the same time share the first place.
        EXPECT_EQ(rig.cell("1", ProtocolTable::kColPlace), c.steps == 1 ? "2" : "1");
        EXPECT_EQ(rig.cell("2", ProtocolTable::kColPlace), "1");
        // After a shared first place the next one is third, not second, so 3 has the same place in
        // both cases.
        EXPECT_EQ(rig.cell("3", ProtocolTable::kColPlace), "3");
    }
}

TEST(TakeBack, NeinChangesNothing) {
    TakeBackRig rig;
    rig.stopAt("2", 20000);
    // Selects the last row, away from where the finish left the selection, so that a No which
    // moved it would be noticed.
    rig.table.selectRow(rig.table.rowCount() - 1);
    const auto columns = [&rig] {
        std::vector<std::vector<std::string>> out;
        for (int col : {ProtocolTable::kColPlace, ProtocolTable::kColNumber,
                        ProtocolTable::kColTime, ProtocolTable::kColTick})
            out.push_back(column(rig.table, col));
        return out;
    };
    const auto before = columns();
    const int row = rig.table.currentRow();
    const bool start = rig.race.enabled(RaceButton::Start);
    const std::size_t entries = rig.entries.size();

    rig.takeBack(Q::kNo);

    ASSERT_EQ(rig.question.shown.size(), 1u);
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(rig.table.currentRow(), row);
    EXPECT_EQ(rig.race.enabled(RaceButton::Start), start);
    EXPECT_EQ(rig.entries.size(), entries);
    // Still there to be taken back.
    rig.takeBack(Q::kYes);
    EXPECT_EQ(rig.cell("2", ProtocolTable::kColTime), "");
}

// Yes is prepared although no question is expected: if one were put, it would be accepted and the
// time column would change too. The scripts that cause questions themselves clear the list at
// their end, so only those of the last take-back count.
TEST(TakeBack, NothingToTakeBackAsksNothing) {
    const struct {
        const char* name;
        std::function<void(TakeBackRig&)> script;
    } cases[] = {
        {"no finish yet", [](TakeBackRig&) {}},
        {"every finish taken back",
         [](TakeBackRig& r) {
             r.stopAt("1", 20000);
             r.takeBack(Q::kYes);
             r.question.shown.clear();
         }},
        {"after RESET",
         [](TakeBackRig& r) {
             r.stopAt("1", 20000);
             r.race.endRace();
             r.question.answers = {Q::kYes};
             r.race.reset();
             r.question.shown.clear();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TakeBackRig rig;
        c.script(rig);
        const auto times = column(rig.table, ProtocolTable::kColTime);
        EXPECT_FALSE(rig.race.canTakeBack());
        rig.takeBack(Q::kYes);
        EXPECT_TRUE(rig.question.shown.empty());
        EXPECT_EQ(column(rig.table, ProtocolTable::kColTime), times);
    }
}

TEST(TakeBack, AfterEndTheCompetitorRunsAgainAndTheClocksWithHim) {
    TakeBackRig rig;
    rig.stopAt("1", 20000);
    rig.stopAt("2", 20100);
    rig.stopAt("3", 20200);
    rig.race.endRace();
    ASSERT_FALSE(rig.shown.clockOn);
    // The most recent finish is 3's, so he is the one who runs again; with his start at 12000, the
    // stop at 25000 gives 13,00.
    rig.takeBack(Q::kYes);
    EXPECT_TRUE(rig.shown.clockOn);
    EXPECT_TRUE(rig.race.enabled(RaceButton::Stop));
    EXPECT_TRUE(rig.race.enabled(RaceButton::Reset)) << "as after a START after END";
    rig.stopAt("3", 25000);
    EXPECT_EQ(rig.cell("3", ProtocolTable::kColTime), "13,00");
}

TEST(TakeBack, TheFinishAskedAboutIsTakenBackEvenWhenAnotherCameWhileAsking) {
    TakeBackRig rig(2);     // 1 at 10000, 2 at 11000
    rig.stopAt("1", 20000); // 10,00
    // The light barrier stops 2 while the question about 1 is open.
    rig.question.whileShown = [&rig] {
        rig.ticks.set(20500);
        rig.race.stopAt(20500); // 2, selected after 1's finish: 9,50
    };
    rig.takeBack(Q::kYes);
    ASSERT_EQ(rig.question.shown.size(), 1u);
    EXPECT_EQ(rig.question.shown[0].question, "Zieleinlauf von Nr. 1 zurücknehmen?");
    EXPECT_EQ(rig.cell("1", ProtocolTable::kColTime), "");
    EXPECT_EQ(rig.cell("1", ProtocolTable::kColTick), "10000");
    EXPECT_EQ(rig.cell("2", ProtocolTable::kColTime), "9,50");
    // First, because 1 is running again and has no place.
    EXPECT_EQ(rig.cell("2", ProtocolTable::kColPlace), "1");
    // Next the finish that came meanwhile.
    rig.question.whileShown = nullptr;
    rig.takeBack(Q::kNo);
    EXPECT_EQ(rig.question.shown.back().question, "Zieleinlauf von Nr. 2 zurücknehmen?");
}

TEST(TakeBack, FinishesOfALoadedProtocolCannotBeTakenBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TakeBackRig rig;
    rig.stopAt("1", 20000);
    ProtocolFileSettings settings;
    const QString file = dir.filePath("p.txt");
    // A false result means that the file was saved.
    ASSERT_FALSE(saveProtocolFile(rig.table, settings, file));
    // Loads into the same table, where 1's finish could still have been taken back until now.
    ASSERT_TRUE(loadProtocolFile(rig.table, settings, file).loaded());
    const JournalEntry& loaded = rig.entries.back();
    EXPECT_EQ(loaded.event, JournalEvent::ProtocolLoaded);
    EXPECT_EQ(loaded.note, file.toStdString() + " (4 Zeilen)");
    EXPECT_FALSE(rig.race.canTakeBack());
}

// The row taken back goes back among those on course where his start puts him, and every
// later STOP on the selected row stops the earliest starter still out: no finish stops one who
// started after another still running. Across the tick counter's wrap (between 3 and 4).
TEST(TakeBack, TheNextStopsAfterATakeBackGoInStartOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> finishes; // stopped in this order, a second apart
        std::vector<std::string> onCourse; // in start order, after the last one is taken back
    };
    const Case cases[] = {
        {"the last starter", {"5"}, {"1", "2", "3", "4", "5"}},
        {"one who started between others", {"4", "2", "3"}, {"1", "3", "5"}},
        {"the first one still out", {"1", "2"}, {"2", "3", "4", "5"}},
        {"nobody else out", {"1", "2", "3", "4", "5"}, {"5"}},
    };
    // With starts a second apart, 3 starts at INT32_MAX - 500 and 4 at INT32_MIN + 499. Compared
    // as plain numbers, 4 and 5 would come before 1.
    constexpr std::int32_t kFirst = INT32_MAX - 2500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TakeBackRig rig(5, kFirst);
        // Added as unsigned because signed overflow is undefined; the result lies past the wrap,
        // at INT32_MIN + 17499.
        auto tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(kFirst) + 20000u);
        for (const std::string& n : c.finishes) {
            rig.stopAt(n, tick);
            tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) + 1000u);
        }
        rig.takeBack(Q::kYes);
        ASSERT_EQ(rig.question.shown.size(), 1u);
        ASSERT_EQ(rig.cell(c.finishes.back(), ProtocolTable::kColTime), "");

        // The rows without a time: those on course in start order, then the spare row.
        std::vector<std::string> withoutTime;
        for (int r = 1; r < rig.table.rowCount(); ++r)
            if (rig.table.getCell(ProtocolTable::kColTime, r).empty())
                withoutTime.push_back(rig.table.getCell(ProtocolTable::kColNumber, r));
        std::vector<std::string> expected = c.onCourse;
        expected.push_back("");
        EXPECT_EQ(withoutTime, expected);

        // STOP after STOP, nobody selected by hand.
        std::vector<std::string> stopped;
        for (std::size_t i = 0; i < c.onCourse.size(); ++i) {
            rig.ticks.set(tick);
            rig.race.stop();
            // A STOP that stops nobody adds no number here, or repeats the previous one if that
            // entry is still the last. Either way the list differs from the expected one.
            if (rig.entries.back().event == JournalEvent::Stop)
                stopped.push_back(rig.entries.back().number);
            tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) + 1000u);
        }
        EXPECT_EQ(stopped, c.onCourse);
    }
}
