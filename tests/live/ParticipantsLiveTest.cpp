// Names, clubs and categories on the results pages: what each row and the last finish carry, the
// places and gaps within each category and over all, and what heads the pages (the event's name
// and the day's date).
#include "live/LivePublisher.h"

#include "support/FakeWallClock.h"
#include "support/LiveRows.h"
#include "support/RaceRig.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The texts test more than plain names: letters outside ASCII, quotes and a comma in a club,
// markup as a name, and empty clubs and categories. Number 105 has no category at all.
ParticipantList fiveRiders() {
    return ParticipantList({{"101", "Anna Berg", "SC Nord", "Damen", ""},
                            {"102", "Łukasz Żółć", "Radclub \"Süd\", e.V.", "Herren", ""},
                            {"103", "Clara Ölz", "SC Nord", "Damen", ""},
                            {"104", "Ben Kurz", "", "Herren", ""},
                            {"105", "<img src=x onerror=alert(1)>", "", "", ""}});
}

// The five riders started a second apart from tick 50000; 102 in after 10 s, 101 after 12.5 s,
// 103 after 11 s (the last finish), 104 gave up, 105 is still on the course.
struct RaceOfRiders : RaceRig {
    // The starts fall on 50000, 51000, 52000, 53000 and 54000. So 102 needs 61000 - 51000 = 10000
    // ms, 101 needs 62500 - 50000 = 12500 ms and 103 needs 63000 - 52000 = 11000 ms.
    RaceOfRiders() : RaceRig(50000) {
        // The list is loaded before the first number is typed, so the riders are known at their
        // starts.
        entry.loadParticipants(fiveRiders());
        for (const char* number : {"101", "102", "103", "104", "105"}) {
            box.type(number);
            race.start();
            ticks.advance(1000);
        }
        // The stops come in the order of their ticks, which is not the order of the times: 103 is
        // in last but has the second best time.
        stopAt("102", 61000);
        stopAt("101", 62500);
        stopAt("103", 63000);
        race.setStatus("104", CompetitorStatus::GaveUp);
    }
    void stopAt(const char* number, std::int32_t tick) {
        ticks.set(tick);
        // The row is looked up by its number, so callers need not know where the rider stands in
        // the table. The stop then takes the selected row.
        table.selectRow(table.findRow(ProtocolTable::kColNumber, number));
        race.stop();
    }
};

QJsonObject json(const LiveSnapshot& s) {
    return QJsonDocument::fromJson(liveSnapshotJson(s, "r", 1, 70000)).object();
}

// A gap in ms, or -1 for none (null).
int gap(const QJsonValue& v) {
    // A missing key or a value that is no number gives -2, which no case expects, so it cannot
    // pass for the null that stands for no gap.
    return v.isNull() ? -1 : v.toInt(-2);
}

TEST(ParticipantsLive, EachRowCarriesItsRiderAndHisPlaceAndGapsInHisCategory) {
    RaceOfRiders r;
    const QJsonObject root = json(takeLiveSnapshot(r.table, r.race));
    // Number 105's empty category adds no entry.
    EXPECT_EQ(root["categories"].toArray(), (QJsonArray{"Damen", "Herren"}));

    // Gaps are counted to the best time of the category and of the whole field. For 101 that is
    // 12500 - 11000 = 1500 behind 103 and 12500 - 10000 = 2500 behind 102. Place 0 means no place,
    // and a gap of -1 stands for null.
    const struct {
        const char* number;
        const char* name;
        const char* club;
        const char* category;
        int categoryPlace;
        const char* status;
        int gapMs;
        int overallGapMs;
        const char* state;
    } cases[] = {
        {"102", "Łukasz Żółć", "Radclub \"Süd\", e.V.", "Herren", 1, "", 0, 0, "finished"},
        {"103", "Clara Ölz", "SC Nord", "Damen", 1, "", 0, 1000, "finished"},
        {"101", "Anna Berg", "SC Nord", "Damen", 2, "", 1500, 2500, "finished"},
        {"104", "Ben Kurz", "", "Herren", 0, "aufg.", -1, -1, "status"},
        {"105", "<img src=x onerror=alert(1)>", "", "", 0, "", -1, -1, "running"},
    };
    ASSERT_EQ(root["rows"].toArray().size(), 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const QJsonObject row = liveRowOf(root, c.number);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row["name"].toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(row["club"].toString(), QString::fromUtf8(c.club));
        EXPECT_EQ(row["category"].toString(), QString::fromUtf8(c.category));
        // The default of -1 keeps a missing key apart from 0, which is a real value here.
        EXPECT_EQ(row["categoryPlace"].toInt(-1), c.categoryPlace);
        EXPECT_EQ(row["status"].toString(), QString::fromUtf8(c.status));
        EXPECT_EQ(gap(row["gapMs"]), c.gapMs);
        EXPECT_EQ(gap(row["overallGapMs"]), c.overallGapMs);
        EXPECT_EQ(row["state"].toString(), QLatin1String(c.state));
    }
    // What the protocol itself says stays as it was.
    EXPECT_EQ(liveRowOf(root, "101")["place"].toString(), "3");
    EXPECT_EQ(liveRowOf(root, "101")["time"].toString(), "12,50");
    // The protocol's time cell shows the status text in place of a time.
    EXPECT_EQ(liveRowOf(root, "104")["time"].toString(), "aufg.");

    // The last finish with his name and where he stands in his category.
    const QJsonObject last = root["last"].toObject();
    EXPECT_EQ(last["number"].toString(), "103");
    EXPECT_EQ(last["time"].toString(), "11,00");
    EXPECT_EQ(last["name"].toString(), QString::fromUtf8("Clara Ölz"));
    EXPECT_EQ(last["category"].toString(), "Damen");
    // First of the Damen with 11,00 but second over all, behind the 10,00 of 102: the two places
    // are told apart.
    EXPECT_EQ(last["categoryPlace"].toInt(), 1);
    EXPECT_EQ(last["place"].toString(), "2");
}

TEST(ParticipantsLive, WithoutAListTheRowsHaveNoNamesAndTheWholeFieldIsOneCategory) {
    // The ticks do not move between the two starts, so both run from 50000: number 8 takes 2000 ms
    // and number 7 takes 3000 ms.
    RaceRig rig{50000};
    for (const char* number : {"7", "8"}) {
        rig.box.type(number);
        rig.race.start();
    }
    rig.table.selectRow(rig.table.findRow(ProtocolTable::kColNumber, "8"));
    rig.ticks.set(52000);
    rig.race.stop();
    rig.table.selectRow(rig.table.findRow(ProtocolTable::kColNumber, "7"));
    rig.ticks.set(53000);
    rig.race.stop();
    const QJsonObject root = json(takeLiveSnapshot(rig.table, rig.race));
    EXPECT_TRUE(root["categories"].toArray().isEmpty());
    EXPECT_EQ(root["event"].toString(), "");
    const QJsonObject seven = liveRowOf(root, "7");
    EXPECT_EQ(seven["name"].toString(), "");
    EXPECT_EQ(seven["category"].toString(), "");
    EXPECT_EQ(seven["categoryPlace"].toInt(), 2);
    // With one common category both gaps are the same, 3000 - 2000 = 1000 ms.
    EXPECT_EQ(seven["gapMs"].toInt(), 1000);
    EXPECT_EQ(seven["overallGapMs"].toInt(), 1000);
    EXPECT_EQ(root["last"].toObject()["name"].toString(), "");
    EXPECT_EQ(root["last"].toObject()["categoryPlace"].toInt(), 2);
}

TEST(ParticipantsLive, AStatusOnTheLastFinishRanksHisCategoryAgain) {
    RaceOfRiders r;
    // 103 is both the last finish and the best of the Damen, so this one status changes the last
    // finish and the ranking.
    r.race.setStatus("103", CompetitorStatus::Disqualified);
    const LiveSnapshot s = takeLiveSnapshot(r.table, r.race);
    const QJsonObject root = json(s);
    EXPECT_EQ(liveRowOf(root, "103")["status"].toString(), "disq.");
    EXPECT_EQ(liveRowOf(root, "103")["categoryPlace"].toInt(-1), 0);
    EXPECT_EQ(liveRowOf(root, "101")["categoryPlace"].toInt(), 1) << "Damen ranked again";
    // A null gap would read as -1, so 0 shows that 101 now leads the category.
    EXPECT_EQ(liveRowOf(root, "101")["gapMs"].toInt(-1), 0);
    const QJsonObject last = root["last"].toObject();
    // The last finish goes back to 101, in at 62500, and not to the faster 102, who came in
    // earlier at 61000.
    EXPECT_EQ(last["number"].toString(), "101");
    EXPECT_EQ(last["categoryPlace"].toInt(), 1);

    // A last finish that no row holds any more has no place to tell.
    LiveSnapshot gone = s;
    // The finish gets an empty row, while the snapshot's rows still hold number 103. The JSON
    // takes place and name from the row inside the finish and does not search the rows by number.
    gone.last = LiveSnapshot::Finish{"103", "11,00", {}};
    const QJsonObject without = json(gone)["last"].toObject();
    EXPECT_EQ(without["number"].toString(), "103");
    EXPECT_EQ(without["place"].toString(), "");
    EXPECT_EQ(without["categoryPlace"].toInt(-1), 0);
    EXPECT_EQ(without["name"].toString(), "");
}

// The race of the base class is over before the publisher exists, so taken starts empty and holds
// just what a test sets off itself.
struct PublishedRace : RaceOfRiders {
    PublishedRace() {
        QObject::connect(&publisher, &LivePublisher::snapshotTaken,
                         [this](const LiveSnapshot& s) { taken.push_back(s); });
    }
    // Lets the event loop deliver what is due and returns the total taken so far, not the number
    // of new ones. Tests therefore compare with a running count.
    std::size_t settle() {
        QCoreApplication::processEvents();
        return taken.size();
    }
    // Declared before the publisher, which is given its address. Half a minute before midnight
    // lets a test step into the next day.
    FakeWallClock clock{QDateTime(QDate(2025, 5, 14), QTime(23, 59, 30))};
    LivePublisher publisher{table, race, &clock};
    std::vector<LiveSnapshot> taken;
};

TEST(ParticipantsLivePublisher, AListLoadedOrDroppedIsOneChangeOnItsOwn) {
    PublishedRace r;
    // Another list of the same numbers: only race control's signal tells.
    ParticipantList renamed({{"101", "Anna Berg-Ost", "SC Nord", "Damen", ""}});
    // Goes to race control directly and not through the entry, so no start list is loaded into the
    // table.
    r.race.setParticipants(renamed);
    ASSERT_EQ(r.settle(), 1u);
    const LiveSnapshot::Row& anna =
        *std::find_if(r.taken.back().rows.begin(), r.taken.back().rows.end(),
                      [](const LiveSnapshot::Row& row) { return row.number == "101"; });
    EXPECT_EQ(anna.rider.name, "Anna Berg-Ost");
    // The new list names 101 alone, so Herren is gone although those riders still have their rows.
    EXPECT_EQ(r.taken.back().categories, (std::vector<std::string>{"Damen"}));

    // A plain start list: the names go, in one snapshot with the new table.
    r.entry.loadStartList({"1", "2"});
    // Dropping the riders and filling the table add one snapshot to the total, not two.
    ASSERT_EQ(r.settle(), 2u);
    EXPECT_TRUE(r.taken.back().categories.empty());
    for (const LiveSnapshot::Row& row : r.taken.back().rows)
        EXPECT_EQ(row.rider.name, "") << row.number;
}

TEST(ParticipantsLivePublisher, TheEventNameAndTheDayHeadEverySnapshot) {
    PublishedRace r;
    EXPECT_EQ(r.publisher.snapshot().eventName, "");
    // The date is there from the beginning, before any name is set or any snapshot is sent.
    EXPECT_EQ(r.publisher.snapshot().date, "14.05.2025");

    r.publisher.setEventName("Zeitfahren am Kreuzberg – Läufe 1/2");
    ASSERT_EQ(r.settle(), 1u) << "a new name is a change";
    EXPECT_EQ(r.taken.back().eventName, "Zeitfahren am Kreuzberg – Läufe 1/2");
    const QJsonObject root = json(r.taken.back());
    EXPECT_EQ(root["event"].toString(), QString::fromUtf8("Zeitfahren am Kreuzberg – Läufe 1/2"));
    EXPECT_EQ(root["date"].toString(), "14.05.2025");

    r.publisher.setEventName("Zeitfahren am Kreuzberg – Läufe 1/2");
    // The total stays at 1, so setting an equal name sends nothing.
    EXPECT_EQ(r.settle(), 1u) << "the same name again is none";

    // Past midnight the next command's snapshot has the new day.
    r.clock.set(QDateTime(QDate(2025, 5, 15), QTime(0, 0, 5)));
    // Emptying the name is the change that brings the snapshot, and the date is read anew for it.
    r.publisher.setEventName("");
    ASSERT_EQ(r.settle(), 2u);
    EXPECT_EQ(r.taken.back().eventName, "");
    EXPECT_EQ(r.taken.back().date, "15.05.2025");

    // Without a wall clock there is no date to give.
    LivePublisher undated(r.table, r.race);
    EXPECT_EQ(undated.snapshot().date, "");
}

} // namespace
