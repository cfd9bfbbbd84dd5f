// The start schedule on the results pages: the next planned starts on the server's clock, each
// row's planned start and departure ("Frühstart"), the open start times and the missed windows,
// and a snapshot for every change of the schedule.
#include "live/LivePublisher.h"

#include "support/FakeWallClock.h"
#include "support/LiveRows.h"
#include "support/RaceRig.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Five riders of a participant list, 30 s apart from 10:00:00 (the third with a time of his own,
// 10:05:00,5); the wall clock reads 09:59:00 at the rig's first tick.
struct ScheduledRace : RaceRig {
    explicit ScheduledRace(StartMode mode, std::int32_t startTick = 100000) : RaceRig(startTick) {
        race.setWallClock(&wall);
        race.setScheduleSettings({36000, 30, mode, 5, 5});
        entry.loadParticipants(ParticipantList({{"101", "Anna Berg", "", "", ""},
                                                {"102", "Ben <b>Kurz</b>", "", "", ""},
                                                {"103", "Clara Ölz", "", "", "10:05:00,5"},
                                                {"104", "", "", "", ""},
                                                {"105", "Eva Ost", "", "", ""}}));
        QObject::connect(&publisher, &LivePublisher::snapshotTaken,
                         [this](const LiveSnapshot& s) { taken.push_back(s); });
    }
    // The planned tick of the rider at this place of the start order (from 0).
    std::int32_t planned(int place) const { return tickDiff(first, -30000 * place); }
    std::size_t settle() {
        QCoreApplication::processEvents();
        return taken.size();
    }
    FakeWallClock wall{QDateTime(QDate(2025, 6, 21), QTime(9, 59))};
    const std::int32_t first = tickDiff(ticks.now(), -60000);
    LivePublisher publisher{table, race, &wall};
    std::vector<LiveSnapshot> taken;
};

QStringList numbers(const QJsonArray& list) {
    QStringList out;
    for (const QJsonValue& v : list)
        out << v.toObject()["number"].toString();
    return out;
}

// The pages count down against the server's clock: each planned start stands on it as far from
// the moment of sending as its tick is from the tick counter's reading, also where the 32-bit
// tick counter wraps between now and the start and the clock itself is far beyond 32 bits of ms.
TEST(ScheduleLive, UpcomingStartsStandOnTheServersClockWithNamesAndPlannedTimes) {
    const struct {
        const char* name;
        std::int32_t startTick;
        std::int64_t highMs; // what the clock holds beyond the 32 bits of the ticks
    } cases[] = {{"plain", 100000, 0},
                 {"wrap between now and the plan", 2147450000, std::int64_t(3) << 32},
                 {"negative ticks", -400000, std::int64_t(7) << 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduledRace r(StartMode::Planned, c.startTick);
        const LiveSnapshot s = r.publisher.snapshot();
        EXPECT_EQ(s.startMode, 1);
        ASSERT_EQ(s.upcoming.size(), 5u);
        const std::int64_t nowMs =
            c.highMs + static_cast<std::int64_t>(static_cast<std::uint32_t>(r.ticks.now()));
        const std::int64_t nowUs = nowMs * 1000 + 731;
        const QJsonObject root =
            QJsonDocument::fromJson(liveSnapshotJsonAt(s, "r", 1, nowUs)).object();
        EXPECT_EQ(root["serverUs"].toInteger(), nowUs);
        const QJsonObject schedule = root["schedule"].toObject();
        EXPECT_EQ(schedule["mode"].toInt(), 1);
        const QJsonArray upcoming = schedule["upcoming"].toArray();
        EXPECT_EQ(numbers(upcoming), (QStringList{"101", "102", "104", "105", "103"}));
        // Seconds to go from 09:59:00: 60, 90, 150 (104 is the fourth in start order), 180, 360.5.
        const std::int64_t toGo[] = {60000, 90000, 150000, 180000, 360500};
        const char* plannedTexts[] = {"10:00:00", "10:00:30", "10:01:30", "10:02:00", "10:05:00,5"};
        for (qsizetype i = 0; i < upcoming.size(); ++i) {
            const QJsonObject u = upcoming[i].toObject();
            EXPECT_EQ(u["atMs"].toInteger() - nowMs, toGo[i]) << i;
            EXPECT_EQ(u["planned"].toString(), plannedTexts[i]) << i;
        }
        EXPECT_EQ(upcoming[1].toObject()["name"].toString(), "Ben <b>Kurz</b>");
        EXPECT_EQ(upcoming[2].toObject()["name"].toString(), "");
        EXPECT_EQ(schedule["openStarts"].toInt(), 0);
        EXPECT_EQ(schedule["missed"].toArray(), QJsonArray());
        EXPECT_EQ(liveRowOf(root, "103")["planned"].toString(), "10:05:00,5");
        EXPECT_TRUE(liveRowOf(root, "103")["departure"].isNull());
    }
}

// "nach Plan": the started rider leaves the upcoming ones; a departure 2 s early is marked on his
// row, one in time is not; a snapshot follows each change of the schedule alone.
TEST(ScheduleLive, DeparturesAndEarlyStartsAreMarkedOnTheirRows) {
    ScheduledRace r(StartMode::Planned);
    r.ticks.set(r.planned(0));
    r.race.scheduleDue();
    ASSERT_GE(r.settle(), 1u);
    EXPECT_EQ(r.taken.back().upcoming.front().number, "102");

    r.taken.clear();
    r.ticks.set(r.planned(1) - 2000);
    r.race.departureAt(r.ticks.now());
    ASSERT_EQ(r.settle(), 1u) << "a departure alone is a change";
    r.ticks.set(r.planned(3) + 150);
    r.race.departureAt(r.ticks.now());
    ASSERT_EQ(r.settle(), 2u);
    const QJsonObject root =
        QJsonDocument::fromJson(liveSnapshotJson(r.taken.back(), "r", 2, r.ticks.now())).object();
    EXPECT_EQ(liveRowOf(root, "102")["departure"].toObject(),
              (QJsonObject{{"offsetMs", -2000}, {"early", true}}));
    EXPECT_EQ(liveRowOf(root, "104")["departure"].toObject(),
              (QJsonObject{{"offsetMs", 150}, {"early", false}}));
    EXPECT_TRUE(liveRowOf(root, "101")["departure"].isNull());
    EXPECT_EQ(liveRowOf(root, "101")["planned"].toString(), "10:00:00");

    // The mode changed in the settings: the pages hear it.
    r.race.setScheduleSettings({36000, 30, StartMode::Free, 5, 5});
    ASSERT_EQ(r.settle(), 3u);
    EXPECT_EQ(r.taken.back().startMode, 0);
}

// "Startfenster": an edge in nobody's window is counted, a window that passed without a start
// names its rider among the missed, and the riders after him keep their places.
TEST(ScheduleLive, OpenStartTimesAndMissedWindowsAreCounted) {
    ScheduledRace r(StartMode::Window);
    r.ticks.set(r.planned(0) - 20000);
    r.race.openStartAt(r.ticks.now());
    r.ticks.set(r.planned(0) + 5001);
    r.race.scheduleDue();
    ASSERT_GE(r.settle(), 1u);
    const QJsonObject schedule =
        QJsonDocument::fromJson(liveSnapshotJson(r.taken.back(), "r", 1, r.ticks.now()))
            .object()["schedule"]
            .toObject();
    EXPECT_EQ(schedule["mode"].toInt(), 2);
    EXPECT_EQ(schedule["openStarts"].toInt(), 1);
    EXPECT_EQ(schedule["missed"].toArray(),
              (QJsonArray{QJsonObject{{"number", "101"}, {"name", "Anna Berg"}}}));
    EXPECT_EQ(numbers(schedule["upcoming"].toArray()), (QStringList{"102", "104", "105", "103"}));
}

} // namespace
