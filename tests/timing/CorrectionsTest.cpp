/*
 * Checks the corrections to a race under way: swapped finishes, hand times, withdrawn starts and
 * statuses, along with the time text they rely on. The race tests drive the rig's race control by
 * fixed ticks, then read the outcome from the protocol table, the journal and the questions shown.
 * The tick column decides much of this: it holds the start tick while a competitor runs and the
 * elapsed milliseconds once he has finished. In these races 1, 2 and 3 start at 10000, 11000 and
 * 12000, so every expected time is the finish tick minus one of those. Steps within a test build
 * on each other, so their order matters.
 */
#include "base/RaceTimerError.h"
#include "display/TimeText.h"
#include "live/LiveSnapshot.h"
#include "reports/CsvFile.h"
#include "reports/HtmlReport.h"
#include "reports/ProtocolFile.h"
#include "support/RaceRig.h"
#include "timing/CompetitorStatus.h"
#include "timing/Ranking.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {
using Q = YesNoQuestion;
using Status = CompetitorStatus;

// The started race with what the corrections' checks read.
struct CorrectionRig : StartedRaceRig {
    using StartedRaceRig::StartedRaceRig;
    std::string time(const std::string& number) const {
        return cell(number, ProtocolTable::kColTime);
    }
    std::string tick(const std::string& number) const {
        return cell(number, ProtocolTable::kColTick);
    }
    std::string place(const std::string& number) const {
        return cell(number, ProtocolTable::kColPlace);
    }
    // Reads the number in the table's current row, so it follows the selection that the
    // corrections move. getCell takes the column first, then the row.
    std::string selectedNumber() const {
        return table.getCell(ProtocolTable::kColNumber, table.currentRow());
    }
    // Filters the rig's journal down to corrections, in the order they were written. The entries
    // are copies, so a result kept in a variable does not grow with later commands.
    std::vector<JournalEntry> corrections() const {
        std::vector<JournalEntry> out;
        for (const JournalEntry& e : entries)
            if (e.event == JournalEvent::Correction)
                out.push_back(e);
        return out;
    }
    // Takes the texts of the whole table, row 0 with the header included, so that two states can
    // be compared with a single ==.
    std::vector<ProtocolTable::Row> rows() const {
        std::vector<ProtocolTable::Row> out;
        for (int r = 0; r < table.rowCount(); ++r)
            out.push_back(table.rowTexts(r));
        return out;
    }
};

// A command that must be refused with a reason, leaving the protocol as it was.
void expectRefused(CorrectionRig& rig, const std::function<void()>& command,
                   const std::string& reasonPart) {
    // Both snapshots must be taken before the command runs; they are what shows that a refusal
    // changed no cell and journaled nothing.
    const auto before = rig.rows();
    const std::size_t journaled = rig.entries.size();
    try {
        command();
        // Reached only when the command did not throw. The failure is not fatal, so the
        // comparisons below still run and show what the command changed.
        ADD_FAILURE() << "not refused; expected: " << reasonPart;
    } catch (const RaceTimerError& e) {
        // Only a part of the message is compared, so callers pass the words that tell one refusal
        // from another. Any other exception type is not caught here and fails the test by itself.
        EXPECT_NE(std::string(e.what()).find(reasonPart), std::string::npos) << e.what();
    }
    EXPECT_EQ(rig.rows(), before);
    EXPECT_EQ(rig.entries.size(), journaled);
}
} // namespace

// Goes through accepted and refused spellings of a time, then sends some values through formatTime
// and back.
TEST(TimeTextParse, ReadsTheProtocolsFormatAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> ms;
    };
    // The parts add up to milliseconds: 1:02.03,4 is 3600000 + 120000 + 3000 + 400 = 3723400.
    // Seconds standing alone may pass 59, as in 75, but after a minute they may not, so 1.60,00 is
    // refused. Hours need both minutes and seconds, which rules out 1:05. The comma takes one to
    // three digits and needs a digit before it.
    const Case cases[] = {
        {"58,91", 58910},       {"1.02,37", 62370},        {"1:02.03,4", 3723400},
        {"75", 75000},          {" 9,5 ", 9500},           {"0,005", 5},
        {"12.00", 720000},      {"1:00.00,00", 3600000},   {"", std::nullopt},
        {"abc", std::nullopt},  {"1.60,00", std::nullopt}, {"1:60.00", std::nullopt},
        {"1:05", std::nullopt}, {"5,1234", std::nullopt},  {"-5", std::nullopt},
        {"1,", std::nullopt},   {",5", std::nullopt},      {"1.2.3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTimeText(c.text), c.ms) << c.text;
    // What the protocol writes reads back.
    for (std::int32_t ms : {10, 62370, 3723450, 5990})
        EXPECT_EQ(parseTimeText(formatTime(ms, 2)), ms);
}

// Lists texts in their expected order and compares every pair both ways round, so the sign has to
// flip when the arguments do.
TEST(Corrections, TimesRankBeforeStatusesBeforeTheRowsWithout) {
    const std::vector<std::string> ordered = {"9,00",  "9,00 H", "58,91", "1.02,37 H", "1.02,38",
                                              "aufg.", "disq.",  "n. a.", ""};
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            // Times must compare by value, not as text: 58,91 is 58910 ms and comes before 1.02,37
            // H with 62370 ms, although "1" sorts before "5".
            const int c = compareTimeText(ordered[i], ordered[j]);
            // Indexes 0 and 1 are 9,00 and 9,00 H: the hand time mark does not count in the order.
            // Every other text ties only with itself.
            const bool tie = (i <= 1 && j <= 1) || i == j;
            if (tie)
                EXPECT_EQ(c, 0) << ordered[i] << " / " << ordered[j];
            else
                EXPECT_EQ(c < 0, i < j) << ordered[i] << " / " << ordered[j];
        }
}

TEST(Corrections, SwapGivesEachTheOthersFinishAndF8TakesBackTheLatestFinish) {
    CorrectionRig rig;
    // 1 started before 2; 2 overtook him, but the barrier's first pulse went to 1.
    rig.stopAt("1", 20000);
    rig.stopAt("2", 21000);
    ASSERT_EQ(rig.time("1"), "10,00");
    ASSERT_EQ(rig.time("2"), "10,00");
    // The finish ticks change hands, not the times: 1 gets 21000 - 10000 = 11000 ms and 2 gets
    // 20000 - 11000 = 9000 ms. Trading the displayed times would change nothing here, as both are
    // 10,00.
    rig.race.swapFinishTimes("1", "2");
    EXPECT_EQ(rig.time("1"), "11,00");
    EXPECT_EQ(rig.tick("1"), "11000");
    EXPECT_EQ(rig.time("2"), "9,00");
    EXPECT_EQ(rig.tick("2"), "9000");
    EXPECT_EQ(rig.place("2"), "1");
    EXPECT_EQ(rig.place("1"), "2");
    EXPECT_EQ(rig.selectedNumber(), "3") << "the one still running is the next finisher";
    const auto c = rig.corrections();
    // One swap writes two entries, one for each competitor, in the order of the arguments.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].number, "1");
    EXPECT_EQ(c[0].note, "Zeit getauscht mit Nr. 2: alt 10,00 (10000 ms), neu 11,00 (11000 ms)");
    EXPECT_EQ(c[1].number, "2");
    EXPECT_EQ(c[1].note, "Zeit getauscht mit Nr. 1: alt 10,00 (10000 ms), neu 9,00 (9000 ms)");

    // The finish at 21000 is 1's now: F8 takes it back, and 1 runs again from his own start.
    rig.question.answers = {Q::kYes};
    rig.race.takeBackFinish();
    // Exactly one question by now also shows that the swap itself asked nothing.
    ASSERT_EQ(rig.question.shown.size(), 1u);
    EXPECT_EQ(rig.question.shown[0].question, "Zieleinlauf von Nr. 1 zurücknehmen?");
    EXPECT_EQ(rig.time("1"), "");
    EXPECT_EQ(rig.tick("1"), "10000");
    EXPECT_EQ(rig.time("2"), "9,00");

    // The take-back left 1 running, so he has no finish to give. The three refusals differ in
    // their reason: no finish, the same competitor twice, an unknown number.
    expectRefused(
        rig, [&] { rig.race.swapFinishTimes("2", "1"); }, "Nr. 1 hat keine Zielzeit");
    expectRefused(
        rig, [&] { rig.race.swapFinishTimes("2", "2"); }, "anderen Teilnehmer");
    expectRefused(
        rig, [&] { rig.race.swapFinishTimes("2", "99"); }, "Nr. 99 steht nicht");
}

TEST(Corrections, SwapInALoadedProtocolGoesByTheSplits) {
    CorrectionRig rig;
    rig.stopAt("1", 20000);
    rig.stopAt("2", 21000);
    QTemporaryDir dir;
    const QString name = dir.filePath("p.txt");
    ASSERT_FALSE(saveProtocolFile(rig.table, {}, name));
    CorrectionRig loaded(0);
    ProtocolFileSettings settings;
    ASSERT_TRUE(loadProtocolFile(loaded.table, settings, name).loaded());
    // A finished row holds its elapsed time, not its start tick, so the finish is worked out as
    // split plus time: 0,00 + 10,00 for 1 and 1,00 + 10,00 for 2. Exchanged, 1 gets 11,00 - 0,00
    // and 2 gets 10,00 - 1,00 = 9,00.
    loaded.race.swapFinishTimes("2", "1");
    EXPECT_EQ(loaded.time("1"), "11,00");
    EXPECT_EQ(loaded.time("2"), "9,00");
    // A finish before one's own start is no swap: 1 (started at 0,00) in at 0,50, before 2
    // started at 1,00.
    loaded.race.setHandTime("1", "0,50");
    expectRefused(
        loaded, [&] { loaded.race.swapFinishTimes("1", "2"); },
        "Nach dem Tausch wäre Nr. 2 vor seinem Start im Ziel");
}

// A swap hands each remembered finish on with its tick, also where only one of the two is this
// session's and where the finish was an open finish time: F8 then takes back the latest tick,
// and a beam break that was an open time opens again at its own tick.
TEST(Corrections, ASwapKeepsEachRememberedFinishForF8) {
    {
        SCOPED_TRACE("an assigned open time swapped, then taken back");
        CorrectionRig rig;
        rig.stopAt("1", 40000);
        rig.race.openFinishAt(41000);
        ASSERT_EQ(rig.race.assignOpenFinish(41000, "2"), RaceControl::AssignResult::Assigned);
        // 1 takes over the tick 41000 and 2 gets 40000, so the latest finish, once the assigned
        // open time, now belongs to 1.
        rig.race.swapFinishTimes("1", "2");
        rig.question.answers = {Q::kYes};
        rig.race.takeBackFinish();
        ASSERT_FALSE(rig.question.shown.empty());
        EXPECT_NE(rig.question.shown.back().question.find("Nr. 1"), std::string::npos)
            << rig.question.shown.back().question;
        EXPECT_EQ(rig.tick("1"), "10000") << "back on the course from his own start";
        EXPECT_EQ(rig.race.openFinishTimes().ticks(), std::vector<std::int32_t>{41000});
    }
    {
        SCOPED_TRACE("a finish of this session swapped with one from before a load");
        CorrectionRig rig;
        rig.stopAt("1", 40000);
        rig.table.finishLoad("kept.txt"); // the finishes before it are not this session's
        rig.stopAt("2", 41000);
        rig.stopAt("3", 42000);
        // Before the swap 41000 is remembered for 2, while 1's 40000 dates from before the load.
        // Afterwards the remembered tick belongs to 1, and 2 holds a finish that F8 does not
        // reach.
        rig.race.swapFinishTimes("2", "1");
        rig.question.answers = {Q::kYes, Q::kYes};
        rig.race.takeBackFinish(); // 3, the latest
        ASSERT_TRUE(rig.race.canTakeBack()) << "the finish at 41000 is 1's now";
        rig.race.takeBackFinish();
        EXPECT_NE(rig.question.shown.back().question.find("Nr. 1"), std::string::npos)
            << rig.question.shown.back().question;
        EXPECT_EQ(rig.time("1"), "") << "1 runs again";
        EXPECT_NE(rig.time("2"), "") << "2 keeps the time the swap gave him";
    }
}

TEST(Corrections, HandTimeIsMarkedRankedAndTakenBackLikeAFinish) {
    CorrectionRig rig;
    rig.stopAt("1", 19000); // 9,00
    // A runner gets a hand time: he is finished, marked, ranked by the time.
    rig.race.setHandTime("3", "8,5");
    // The entered 8,5 is shown with two decimals and the mark. With the start at 12000 it puts 3's
    // finish at 12000 + 8500 = 20500, which decides the take-back order further down.
    EXPECT_EQ(rig.time("3"), "8,50 H");
    EXPECT_EQ(rig.tick("3"), "8500");
    EXPECT_EQ(rig.place("3"), "1");
    EXPECT_EQ(rig.place("1"), "2");
    EXPECT_EQ(rig.selectedNumber(), "2");
    EXPECT_TRUE(rig.race.enabled(RaceButton::Stop));
    // A hand time equal to a time shares its place.
    rig.race.setHandTime("1", "8,50");
    // 1's finish moves from 19000 to 10000 + 8500 = 18500. Equal times share place 1 although the
    // two finish ticks differ.
    EXPECT_EQ(rig.place("1"), "1");
    EXPECT_EQ(rig.place("3"), "1");
    const auto c = rig.corrections();
    ASSERT_EQ(c.size(), 2u);
    // For a runner without a time the journal gives the start tick as the old state; for a
    // finished one, as in the second entry, it gives the old time.
    EXPECT_EQ(c[0].note, "Handzeit: alt läuft seit Tick 12000, neu 8,50 H (8500 ms)");
    EXPECT_EQ(c[0].ms, 8500);
    EXPECT_EQ(c[1].note, "Handzeit: alt 9,00 (9000 ms), neu 8,50 H (8500 ms)");

    // F8 takes back the latest finish: 3's hand time; he runs again from his start.
    rig.question.answers = {Q::kYes};
    // The latest finish goes by tick, not by when it was entered: 1's hand time was set last, but
    // 18500 lies before 3's 20500.
    rig.race.takeBackFinish();
    EXPECT_EQ(rig.question.shown.back().question, "Zieleinlauf von Nr. 3 zurücknehmen?");
    EXPECT_EQ(rig.time("3"), "");
    EXPECT_EQ(rig.tick("3"), "12000");
    rig.question.answers = {Q::kYes};
    rig.race.takeBackFinish();
    EXPECT_EQ(rig.tick("1"), "10000") << "the finish moved with the hand time";

    // 2 is still running and could get a hand time, so the refusal comes from the text alone. A
    // zero time is turned down with the same reason as unreadable text.
    for (const char* bad : {"", "abc", "1.60,00", "0,00", "-3"})
        expectRefused(
            rig, [&] { rig.race.setHandTime("2", bad); }, "keine Zeit im Format");
    rig.race.withdrawStart("2");
    expectRefused(
        rig, [&] { rig.race.setHandTime("2", "9,00"); },
        "Nr. 2 ist weder auf der Strecke noch im Ziel");
}

// Follows one competitor through a withdrawn start, a second start and a finish, with the start
// order set first because the gate's next start is read from it.
TEST(Corrections, AWithdrawnStartIsTheGatesNextStartAgain) {
    CorrectionRig rig;
    rig.race.setStartOrder({"1", "2", "3", "4"});
    rig.race.withdrawStart("2");
    EXPECT_EQ(rig.tick("2"), "");
    EXPECT_EQ(rig.cell("2", ProtocolTable::kColSplit), "");
    EXPECT_EQ(rig.time("2"), "");
    ASSERT_EQ(rig.corrections().size(), 1u);
    // The journal keeps the start tick and the split, which the withdrawal has just emptied from
    // the table.
    EXPECT_EQ(rig.corrections()[0].note,
              "Start zurückgenommen: alt läuft seit Tick 11000 (Split 1,00), neu nicht gestartet");
    EXPECT_EQ(rig.selectedNumber(), "1") << "the earliest starter on the course";
    EXPECT_EQ(rig.race.nextStartRow(), rig.row("2"));
    rig.race.startRowAt(rig.race.nextStartRow(), 14000);
    EXPECT_EQ(rig.tick("2"), "14000");
    // The split is counted from the first start: 14000 - 10000 = 4,00. The finish below is counted
    // from the new start, 15000 - 14000 = 1,00.
    EXPECT_EQ(rig.cell("2", ProtocolTable::kColSplit), "4,00");
    rig.stopAt("2", 15000);
    EXPECT_EQ(rig.time("2"), "1,00");
    expectRefused(
        rig, [&] { rig.race.withdrawStart("2"); }, "Nr. 2 ist nicht auf der Strecke");
}

// Runs each of three statuses on top of each of four earlier states, with a fresh rig for every
// pair. The status has to keep enough of the earlier state for clearStatus to rebuild it.
TEST(Corrections, AStatusNeverRunsRanksLastAndLiftedGivesTheRowBack) {
    // The competitor's state before the status, made on number 2.
    struct Case {
        const char* name;
        std::function<void(CorrectionRig&)> make;
        const char* keptTick;
    };
    const Case cases[] = {
        {"running", [](CorrectionRig&) {}, "S11000"},
        {"finished", [](CorrectionRig& r) { r.stopAt("2", 20000); }, "Z9000"},
        {"hand time", [](CorrectionRig& r) { r.race.setHandTime("2", "9,00"); }, "H9000"},
        {"not started", [](CorrectionRig& r) { r.race.withdrawStart("2"); }, ""},
    };
    for (const Case& c : cases)
        for (Status status : {Status::DidNotStart, Status::GaveUp, Status::Disqualified}) {
            SCOPED_TRACE(std::string(c.name) + " / " + statusText(status));
            CorrectionRig rig;
            rig.race.setStartOrder({"1", "2", "3", "4"});
            rig.stopAt("3", 30000); // 18,00
            c.make(rig);
            const std::string timeBefore = rig.time("2");
            const std::string tickBefore = rig.tick("2");
            // Setting up the hand time and the withdrawn start journals corrections of its own;
            // clearing them lets the count below be exactly one.
            rig.entries.clear();
            rig.race.setStatus("2", status);
            EXPECT_EQ(rig.time("2"), statusText(status));
            // The tick cell keeps the earlier state behind a letter: S with the start tick for a
            // runner, Z or H with the milliseconds for a finish or a hand time, and nothing for
            // one who has not started. A finish at 20000 gives Z9000, from 20000 - 11000.
            EXPECT_EQ(rig.tick("2"), c.keptTick);
            EXPECT_EQ(rig.place("2"), "-");
            // After every ranked competitor, before the rows without a time.
            EXPECT_EQ(rig.row("3"), 1);
            EXPECT_EQ(rig.row("2"), 2);
            EXPECT_EQ(rig.place("3"), "1");
            ASSERT_EQ(rig.corrections().size(), 1u);
            EXPECT_NE(rig.corrections()[0].note.find(std::string(statusName(status)) + ": alt "),
                      std::string::npos);
            EXPECT_NE(rig.corrections()[0].note.find(", neu " + std::string(statusText(status))),
                      std::string::npos)
                << rig.corrections()[0].note;
            // Never running, never the next finisher, never the gate's next start.
            EXPECT_EQ(rig.selectedNumber(), "1");
            rig.table.selectRow(rig.row("2"));
            EXPECT_FALSE(rig.race.enabled(RaceButton::Stop));
            EXPECT_FALSE(rig.race.enabled(RaceButton::Start));
            // In the "not started" case 2 would be the gate's next start again; the status makes
            // the gate pass over him to the last row.
            EXPECT_EQ(rig.race.nextStartRow(), rig.table.rowCount() - 1);
            rig.race.startRowAt(rig.row("2"), 40000);
            EXPECT_EQ(rig.time("2"), statusText(status));
            // A number, an Enter: STOP is for those running only.
            rig.box.setText("2");
            rig.entry.enterPressed();
            EXPECT_EQ(rig.time("2"), statusText(status));
            // The live pages show the status, with no milliseconds.
            const LiveSnapshot snap = takeLiveSnapshot(rig.table, rig.race);
            // The snapshot's rows leave out the header, so index 1 is table row 2, behind the
            // ranked 3. The JSON array below has the same order.
            EXPECT_EQ(snap.rows[1].state, LiveSnapshot::State::Status);
            EXPECT_EQ(snap.rows[1].time, statusText(status));
            const QJsonObject json =
                QJsonDocument::fromJson(liveSnapshotJson(snap, "r", 1, 50000)).object();
            const QJsonObject row = json["rows"].toArray()[1].toObject();
            EXPECT_EQ(row["state"].toString(), "status");
            EXPECT_TRUE(row["ms"].isNull());

            expectRefused(
                rig, [&] { rig.race.setStatus("2", status); }, "ist schon");
            rig.race.clearStatus("2");
            EXPECT_EQ(rig.time("2"), timeBefore);
            EXPECT_EQ(rig.tick("2"), tickBefore);
            expectRefused(
                rig, [&] { rig.race.clearStatus("2"); }, "Nr. 2 hat keinen Status");
        }
}

// Checks that a status hides a finish from F8 without forgetting it: with 2 disqualified, 1's
// finish at 20000 is the latest shown, and lifting the status brings 2's at 21000 back to the
// front.
TEST(Corrections, AFinishWithAStatusIsNotTakenBack) {
    CorrectionRig rig;
    rig.stopAt("1", 20000);
    rig.stopAt("2", 21000);
    rig.race.setStatus("2", Status::Disqualified);
    ASSERT_TRUE(rig.race.canTakeBack());
    EXPECT_EQ(rig.race.lastFinishShown()->number, "1");
    rig.race.clearStatus("2");
    EXPECT_EQ(rig.race.lastFinishShown()->number, "2") << "his finish is back with his time";
    // A runner given up is running again after the status is lifted, among the others by start.
    rig.race.setStatus("3", Status::GaveUp);
    rig.race.clearStatus("3");
    EXPECT_EQ(rig.tick("3"), "12000");
    rig.stopAt("3", 22000);
    EXPECT_EQ(rig.time("3"), "10,00");
}

// Compares the choices offered for a finished, a running and a given-up competitor, which should
// agree with what the commands themselves accept.
TEST(Corrections, TheChoicesFollowTheCompetitorsState) {
    CorrectionRig rig;
    rig.stopAt("1", 20000);
    rig.race.setStatus("3", Status::GaveUp);
    using C = RaceControl::CorrectionChoices;
    const auto choices = [&](const std::string& number) {
        return rig.race.correctionsFor(rig.row(number));
    };
    const C finished = choices("1");
    EXPECT_TRUE(finished.swapTimes && finished.handTime && !finished.withdrawStart &&
                !finished.clearStatus);
    const C running = choices("2");
    EXPECT_TRUE(!running.swapTimes && running.handTime && running.withdrawStart &&
                !running.clearStatus);
    const C given = choices("3");
    EXPECT_TRUE(!given.swapTimes && !given.handTime && !given.withdrawStart && given.clearStatus);
    // The status array is indexed by the enum's value. The status already held is not offered, in
    // line with setStatus refusing to set it twice.
    EXPECT_FALSE(given.status[static_cast<std::size_t>(Status::GaveUp)]);
    EXPECT_TRUE(given.status[static_cast<std::size_t>(Status::Disqualified)]);
    // The header and the spare row without a number have none.
    EXPECT_FALSE(rig.race.correctionsFor(0).any());
    EXPECT_FALSE(rig.race.correctionsFor(rig.table.rowCount() - 1).any());
}

// Saves one competitor of each kind, loads the file into an empty rig and compares; then checks
// the exports and a damaged status.
TEST(Corrections, TheFilesKeepStatusesAndHandTimesAndLoadThemBack) {
    CorrectionRig rig(4);
    rig.stopAt("1", 20000);
    rig.race.setHandTime("2", "1.02,37");
    rig.race.setStatus("3", Status::GaveUp);
    rig.race.withdrawStart("4");
    rig.race.setStatus("4", Status::DidNotStart);
    const std::string text = protocolFileText(rig.table, {});
    // The columns are place, number, time, split and tick. Texts with a comma or a space are
    // quoted, so aufg. stands bare while "n. a." does not. For 4 both split and tick are empty, as
    // his start was withdrawn before the status was set.
    EXPECT_NE(text.find("\r\n2,2,\"1.02,37 H\",\"1,00\",62370\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n-,3,aufg.,\"2,00\",S12000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n-,4,\"n. a.\",,\r\n"), std::string::npos) << text;

    QTemporaryDir dir;
    const QString name = dir.filePath("p.txt");
    ASSERT_FALSE(saveProtocolFile(rig.table, {}, name));
    CorrectionRig loaded(0);
    ProtocolFileSettings settings;
    const LoadResult result = loadProtocolFile(loaded.table, settings, name);
    ASSERT_TRUE(result.loaded());
    // The streamed text is evaluated only when the check fails, that is when there is an error to
    // read it from.
    EXPECT_FALSE(result.error) << result.error->text;
    // Rows are looked up by number, and all columns are compared, including the tick cell a status
    // needs to be lifted later.
    for (const char* n : {"1", "2", "3", "4"})
        for (int col = 0; col < ProtocolTable::kColCount; ++col)
            EXPECT_EQ(loaded.cell(n, col), rig.cell(n, col)) << n << " col " << col;
    // Loaded back, a status is a status: lifted, the runner runs from his start tick.
    loaded.race.clearStatus("3");
    EXPECT_EQ(loaded.tick("3"), "12000");
    EXPECT_EQ(loaded.time("3"), "");

    // The CSV and the report show them in place of the time.
    const std::string csv = csvFileText(rig.table);
    EXPECT_NE(csv.find("aufg."), std::string::npos) << csv;
    EXPECT_NE(csv.find("1.02,37 H"), std::string::npos) << csv;
    const std::string html = htmlReportText(rig.table, "racetimer");
    EXPECT_NE(html.find("n. a."), std::string::npos);
    EXPECT_NE(html.find("1.02.37 H"), std::string::npos) << "the report's point for the comma";

    // A status whose kept state was edited into something else is named on load and stays.
    rig.table.setCell(ProtocolTable::kColTick, rig.row("3"), "S12x");
    ASSERT_FALSE(saveProtocolFile(rig.table, {}, name));
    const LoadResult edited = loadProtocolFile(loaded.table, settings, name);
    ASSERT_TRUE(edited.error);
    EXPECT_NE(edited.error->text.find("'S12x'"), std::string::npos);
    EXPECT_THROW(loaded.race.clearStatus("3"), RaceTimerError);
}
