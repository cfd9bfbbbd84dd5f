// The open finish times on the results pages: "open" holds each with the race clock's reading.

#include "live/LivePublisher.h"

#include "support/RaceRig.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(OpenFinishLive, OpenTimesAreServedWithTheirMillisecondsAndFollowEachChange) {
    RaceRig rig{50000};
    rig.race.start();
    LivePublisher publisher(rig.table, rig.race);
    std::vector<LiveSnapshot> taken;
    QObject::connect(&publisher, &LivePublisher::snapshotTaken,
                     [&](const LiveSnapshot& s) { taken.push_back(s); });

    rig.race.openFinishAt(62345);
    rig.race.openFinishAt(63000);
    QCoreApplication::processEvents();
    ASSERT_EQ(taken.size(), 1u) << "one snapshot per command";
    EXPECT_EQ(taken.back().open,
              (std::vector<LiveSnapshot::OpenTime>{{"12,34", 12345}, {"13,00", 13000}}));
    const QJsonObject root =
        QJsonDocument::fromJson(liveSnapshotJson(taken.back(), "r", 1, 64000)).object();
    const QJsonArray open = root.value("open").toArray();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].toObject().value("ms").toInt(), 12345);
    EXPECT_EQ(open[0].toObject().value("time").toString(), QStringLiteral("12,34"));
    EXPECT_EQ(open[1].toObject().value("ms").toInt(), 13000);

    // Given to number 1: gone from "open", and his time is in the rows.
    ASSERT_EQ(rig.race.assignOpenFinish(62345, "1"), RaceControl::AssignResult::Assigned);
    QCoreApplication::processEvents();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken.back().open, (std::vector<LiveSnapshot::OpenTime>{{"13,00", 13000}}));
    EXPECT_EQ(taken.back().rows.front().time, "12,34");
    // A dropped one goes too; with none "open" is an empty list, never missing.
    ASSERT_TRUE(rig.race.discardOpenFinish(63000));
    QCoreApplication::processEvents();
    ASSERT_EQ(taken.size(), 3u);
    const QJsonObject none =
        QJsonDocument::fromJson(liveSnapshotJson(taken.back(), "r", 2, 64000)).object();
    ASSERT_TRUE(none.value("open").isArray());
    EXPECT_TRUE(none.value("open").toArray().isEmpty());
}
