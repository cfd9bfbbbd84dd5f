// The protocol as the results pages see it, taken from a scripted race, and one snapshot per
// command however many cells the command writes.
#include "live/LivePublisher.h"

#include "support/RaceRig.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using State = LiveSnapshot::State;

// Number 1 started at 50000 and in at 53000; number 2 started at 51000 and running.
struct LiveRace {
    // Plays the race on when the fixture is built: the rig's ticks stand at 50000 for the first
    // start, and each later command takes the tick set just before it, so the order of these calls
    // fixes every time the tests expect.
    LiveRace() {
        race.start();
        rig.ticks.set(51000);
        race.start();
        // The stop counts for the selected row. Table row 1 is number 1, which the snapshot holds
        // as rows[0].
        rig.table.selectRow(1);
        rig.ticks.set(53000);
        race.stop();
    }
    RaceRig rig{50000};
    // Bound to a member of rig, so rig has to stay declared above it.
    RaceControl& race = rig.race;
};

// The "r" and the 9 are fixed, and 9 comes back as "seq". Times still running are worked out for
// now, a tick on the same scale as the starts.
QJsonObject json(const LiveSnapshot& s, std::int32_t now) {
    return QJsonDocument::fromJson(liveSnapshotJson(s, "r", 9, now)).object();
}

TEST(LiveSnapshot, RowsInTheTablesOrderWithTheirStateAndTheLastFinish) {
    LiveRace r;
    const LiveSnapshot s = takeLiveSnapshot(r.rig.table, r.race);
    ASSERT_EQ(s.rows.size(), 2u);
    // A finished row's value is the run time, 53000 - 50000 = 3000.
    EXPECT_EQ(
        s.rows[0],
        (LiveSnapshot::Row{
            "1", "1", "3,00", "0,00", State::Finished, 3000, {"", "", "", 1, "", 0, 0}, {}, {}}));
    EXPECT_EQ(s.rows[1].number, "2");
    EXPECT_EQ(s.rows[1].state, State::Running);
    // A running row's value is the start tick, not a time. The elapsed time appears only in the
    // JSON, so one snapshot can serve any later now.
    EXPECT_EQ(s.rows[1].value, 51000);
    ASSERT_TRUE(s.last);
    EXPECT_EQ(*s.last, (LiveSnapshot::Finish{"1", "3,00", s.rows[0]})) << "with his row";
    EXPECT_TRUE(s.clockRunning);

    // At tick 54000 the clock shows 54000 - 50000 = 4000 ms and number 2 has run 54000 - 51000 =
    // 3000 ms.
    const QJsonObject j = json(s, 54000);
    EXPECT_EQ(j["seq"].toInt(), 9);
    EXPECT_EQ(j["clock"].toObject()["ms"].toInt(), 4000);
    EXPECT_EQ(j["rows"].toArray()[1].toObject()["ms"].toInt(), 3000);
    EXPECT_EQ(j["rows"].toArray()[1].toObject()["state"].toString(), "running");
    EXPECT_EQ(j["rows"].toArray()[1].toObject()["split"].toString(), "1,00");
}

TEST(LiveSnapshot, ARowOfALoadedProtocolThatNeverRanWaitsAndNothingRunsOnAStandingClock) {
    RaceRig rig;
    rig.table.setRowCount(5);
    rig.table.setCell(ProtocolTable::kColNumber, 1, "<b>17</b>");
    rig.table.setCell(ProtocolTable::kColNumber, 2, "18");
    rig.table.setCell(ProtocolTable::kColTick, 2, "123456"); // a start of another day's run
    // Row 3 has nothing but this tick and is left out: the three snapshot rows come from table
    // rows 1, 2 and 4.
    rig.table.setCell(ProtocolTable::kColTick, 3, "kaputt");
    rig.table.setCell(ProtocolTable::kColNumber, 4, "19");
    rig.table.setCell(ProtocolTable::kColTime, 4, "1,00");
    // The time cell alone makes this row finished. With no number in the tick cell its "ms" is
    // null, while the text of the time stays.
    rig.table.setCell(ProtocolTable::kColTick, 4, "kaputt");
    const LiveSnapshot s = takeLiveSnapshot(rig.table, rig.race);
    ASSERT_EQ(s.rows.size(), 3u) << "rows without any text are left out";
    EXPECT_EQ(s.rows[0].state, State::Waiting);
    EXPECT_EQ(s.rows[0].number, "<b>17</b>");
    EXPECT_EQ(s.rows[1].state, State::Running);
    // Far past the tick 123456 of row 2. A count from there would give 1876544 ms, but the clock
    // does not run, so "ms" is null although the state is running.
    const QJsonObject j = json(s, 2000000);
    EXPECT_FALSE(j["clock"].toObject()["running"].toBool());
    EXPECT_TRUE(j["rows"].toArray()[0].toObject()["ms"].isNull());
    EXPECT_TRUE(j["rows"].toArray()[1].toObject()["ms"].isNull());
    EXPECT_EQ(j["rows"].toArray()[2].toObject()["state"].toString(), "finished");
    EXPECT_TRUE(j["rows"].toArray()[2].toObject()["ms"].isNull()) << "no time in ms to give";
    EXPECT_TRUE(j["last"].isNull());
}

TEST(LivePublisher, OneSnapshotPerCommandAndTheClockStandsAtEnd) {
    LiveRace r;
    // Built after the fixture's starts and stop, so those commands are not among the snapshots
    // counted below.
    LivePublisher publisher(r.rig.table, r.race);
    std::vector<LiveSnapshot> taken;
    QObject::connect(&publisher, &LivePublisher::snapshotTaken,
                     [&](const LiveSnapshot& s) { taken.push_back(s); });

    r.rig.ticks.set(54000);
    r.race.stop(); // number 2 in: several cells and a new ranking
    // The count is checked after the event loop has run, when all cell changes of the stop have
    // come together in one snapshot.
    QCoreApplication::processEvents();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], publisher.snapshot());
    EXPECT_EQ(taken[0].last->number, "2");
    EXPECT_EQ(taken[0].rows[1].state, State::Finished);

    r.rig.ticks.set(56000);
    r.race.endRace();
    QCoreApplication::processEvents();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_FALSE(taken[1].clockRunning);
    // The clock stays at 56000 - 50000 = 6000 ms. The later now of 99999 must not move it.
    EXPECT_EQ(json(taken[1], 99999)["clock"].toObject()["ms"].toInt(), 6000);

    // The reset asks first, so the answer has to be ready before the call.
    r.rig.question.answers = {YesNoQuestion::kYes};
    r.race.reset();
    QCoreApplication::processEvents();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_TRUE(taken[2].rows.empty());
    EXPECT_FALSE(taken[2].clockStoppedTick);
    EXPECT_EQ(json(taken[2], 99999)["clock"].toObject()["ms"].toInt(), 0);
    EXPECT_FALSE(taken[2].last);

    // A refresh brings a snapshot even though nothing in the race has changed.
    publisher.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(taken.size(), 4u);
}

TEST(LivePublisher, ACompetitorStillOnTheCourseAtEndStandsWhereTheClockStopped) {
    LiveRace r; // number 2 runs since 51000
    LivePublisher publisher(r.rig.table, r.race);
    r.rig.ticks.set(60000);
    r.race.endRace();
    // The test runs no event loop here: snapshot() already shows the end of the race right after
    // the command.
    const QJsonObject j = json(publisher.snapshot(), 70000);
    EXPECT_EQ(j["clock"].toObject()["ms"].toInt(), 10000);
    const QJsonObject running = j["rows"].toArray()[1].toObject();
    EXPECT_EQ(running["state"].toString(), "running");
    // 60000 - 51000 = 9000 ms, counted to the stopped clock and not to now, which would give
    // 19000.
    EXPECT_EQ(running["ms"].toInt(), 9000);
}

TEST(LivePublisher, ATakenBackFinishRunsAgainAndIsNoLongerTheLast) {
    LiveRace r;
    LivePublisher publisher(r.rig.table, r.race);
    r.rig.question.answers = {YesNoQuestion::kYes};
    r.race.takeBackFinish();
    const LiveSnapshot s = publisher.snapshot();
    EXPECT_FALSE(s.last);
    // Number 2 never stopped and number 1 has lost the only finish, so both rows run and no last
    // finish is left.
    for (const LiveSnapshot::Row& row : s.rows)
        EXPECT_EQ(row.state, State::Running) << row.number;
}

} // namespace
