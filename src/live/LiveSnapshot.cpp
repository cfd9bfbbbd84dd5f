/*
 * Copies the protocol table and the race clock into one plain value, and writes that value out as
 * compact JSON. takeLiveSnapshot does the reading of the live objects; the JSON functions work
 * from the copy alone, so one snapshot can be written again for a later moment. Running times
 * cross the snapshot as ticks and become milliseconds when the JSON is made, measured against the
 * moment passed in. A table row's index is also its index in both lists of standings, which is
 * what ties places and gaps to the rows.
 */
#include "live/LiveSnapshot.h"

#include "timing/CategoryRanking.h"
#include "timing/CompetitorStatus.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartSchedule.h"
#include "timing/TickColumn.h"
#include "timing/TickCounter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string_view>
#include <unordered_map>

namespace {
QString text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// These words are what readers of the JSON compare against. The switch has no default, so a
// compiler can warn when a new state has no word yet; Waiting leaves it by break and shares the
// last return.
const char* stateName(LiveSnapshot::State state) {
    switch (state) {
    case LiveSnapshot::State::Running:
        return "running";
    case LiveSnapshot::State::Finished:
        return "finished";
    case LiveSnapshot::State::Status:
        return "status";
    case LiveSnapshot::State::Waiting:
        break;
    }
    return "waiting";
}

// None goes out as null and not as 0, because a gap of 0 is a real value: the leader's own.
QJsonValue msOrNull(const std::optional<std::int32_t>& ms) {
    return ms ? QJsonValue(*ms) : QJsonValue(QJsonValue::Null);
}

// Rows and the last finish share these keys. A default Rider gives empty texts, place 0 and null
// gaps, so the keys are there even when nothing is known of him.
void insertRider(QJsonObject& o, const LiveSnapshot::Row::Rider& rider) {
    o.insert("name", text(rider.name));
    o.insert("club", text(rider.club));
    o.insert("category", text(rider.category));
    o.insert("categoryPlace", rider.categoryPlace);
    o.insert("status", text(rider.status));
    o.insert("gapMs", msOrNull(rider.gapMs));
    o.insert("overallGapMs", msOrNull(rider.overallGapMs));
}

// Each number's first entry in a list, found in constant time: the snapshot looks one up for
// every row.
template <class Entry>
std::unordered_map<std::string_view, const Entry*> byNumber(const std::vector<Entry>& entries) {
    // The index owns nothing: its keys view the numbers inside entries and its values point at the
    // entries, so the list must outlive it and stay unchanged.
    std::unordered_map<std::string_view, const Entry*> index;
    index.reserve(entries.size());
    // try_emplace leaves a key that is already there alone, which is how the first of two entries
    // with the same number wins.
    for (const Entry& entry : entries)
        index.try_emplace(entry.number, &entry);
    return index;
}

// Null when the list holds no entry for the number; callers then leave the row's field empty.
template <class Entry>
const Entry* entryOf(const std::unordered_map<std::string_view, const Entry*>& index,
                     const std::string& number) {
    const auto it = index.find(number);
    return it == index.end() ? nullptr : it->second;
}

std::string nameOf(const ParticipantList& participants, const std::string& number) {
    const Participant* listed = participants.find(number);
    return listed ? listed->name : std::string();
}
} // namespace

// Order matters: the rows are filled before the last finish is looked for among them. eventName
// and date are not set here and stay empty until the caller fills them in.
LiveSnapshot takeLiveSnapshot(const ProtocolContent& table, const RaceControl& race) {
    LiveSnapshot snapshot;
    snapshot.clockRunning = race.clockRunning();
    snapshot.raceStartTick = race.raceStartTick();
    snapshot.clockStoppedTick = race.endTick();
    snapshot.accuracy = race.accuracy();
    // Each open tick is stored as the race clock's reading, as text and in ms, so these times stay
    // fixed however late the snapshot is sent.
    for (std::int32_t tick : race.openFinishTimes().ticks())
        snapshot.open.push_back({race.raceClockTextAt(tick), race.raceClockMsAt(tick)});
    const ParticipantList& participants = race.participants();
    snapshot.startMode = static_cast<int>(race.startMode());
    for (const PlannedStart& p : race.upcomingStarts(LiveSnapshot::kUpcomingShown))
        snapshot.upcoming.push_back(
            {p.number, nameOf(participants, p.number), formatTimeOfDay(p.timeOfDayMs), p.tick});
    snapshot.openStarts = static_cast<int>(race.openStartTimes().size());
    for (const std::string& number : race.missedStarts())
        snapshot.missed.push_back({number, nameOf(participants, number)});
    snapshot.categories = participants.categories();
    // Places and gaps within each category, and over all (everyone in one category).
    const std::vector<CategoryStanding> inCategory = categoryStandings(table, participants);
    // Used for the overall gap alone; category and place come from the other list.
    const std::vector<CategoryStanding> overall = categoryStandings(table, ParticipantList());
    const auto plannedStarts = byNumber(race.plannedStarts());
    const auto departures = byNumber(race.departures());
    // Row 0 is the header. Both standings are indexed by the table's row number, so leaving out a
    // blank row below shifts nothing.
    for (int r = 1; r < table.rowCount(); ++r) {
        LiveSnapshot::Row row;
        row.place = table.getCell(ProtocolContent::kColPlace, r);
        row.number = table.getCell(ProtocolContent::kColNumber, r);
        row.time = table.getCell(ProtocolContent::kColTime, r);
        row.split = table.getCell(ProtocolContent::kColSplit, r);
        // A loaded protocol's row may hold neither a start tick nor a time in milliseconds.
        if (const std::optional<CompetitorStatus> status = statusOfTime(row.time)) {
            row.state = LiveSnapshot::State::Status;
            row.rider.status = statusText(*status);
        } else if (!row.time.empty()) {
            // A status text also makes the time cell non-empty, so it has to be tested before this
            // branch, or "disq." would count as a finish.
            row.state = LiveSnapshot::State::Finished;
            row.value = TickColumn::finishMs(table, r);
        } else if (const std::optional<std::int32_t> start = TickColumn::startTick(table, r)) {
            // With neither a time nor a start tick the row keeps its default state, Waiting, and
            // no value.
            row.state = LiveSnapshot::State::Running;
            row.value = start;
        }
        // The place is not asked: a row with nothing but a place is still left out. The value is,
        // so a runner whose start was taken before he had a number stays in.
        if (row.number.empty() && row.time.empty() && row.split.empty() && !row.value)
            continue;
        LiveSnapshot::Row::Rider& rider = row.rider;
        if (const Participant* listed = participants.find(row.number)) {
            rider.name = listed->name;
            rider.club = listed->club;
        }
        const CategoryStanding& standing = inCategory[static_cast<std::size_t>(r)];
        rider.category = standing.category;
        rider.categoryPlace = standing.place;
        rider.gapMs = standing.gapMs;
        rider.overallGapMs = overall[static_cast<std::size_t>(r)].gapMs;
        if (const PlannedStart* planned = entryOf(plannedStarts, row.number))
            row.planned = formatTimeOfDay(planned->timeOfDayMs);
        if (const Departure* left = entryOf(departures, row.number))
            row.departure = LiveSnapshot::Row::Departure{left->offsetMs, left->early()};
        snapshot.rows.push_back(std::move(row));
    }
    // Number and time must both match. If a correction changed the time from "1:02.50" to
    // "1:02.70", no row fits and finish.row stays empty, while the finish itself is still shown.
    if (auto last = race.lastFinishShown()) {
        LiveSnapshot::Finish finish{last->number, last->time, {}};
        for (const LiveSnapshot::Row& row : snapshot.rows)
            if (row.number == finish.number && row.time == finish.time) {
                finish.row = row;
                break;
            }
        snapshot.last = std::move(finish);
    }
    return snapshot;
}

// The tick is widened through unsigned, since a counter past 2^31 ms reads negative: tick -1
// becomes 4294967295 ms, not -1 ms. Cutting that to 32 bits again in liveSnapshotJsonAt gives back
// the same tick.
QByteArray liveSnapshotJson(const LiveSnapshot& snapshot, const QString& run, std::int64_t seq,
                            std::int32_t nowTick) {
    return liveSnapshotJsonAt(
        snapshot, run, seq, static_cast<std::int64_t>(static_cast<std::uint32_t>(nowTick)) * 1000);
}

QByteArray liveSnapshotJsonAt(const LiveSnapshot& snapshot, const QString& run, std::int64_t seq,
                              std::int64_t nowMicros) {
    // The tick counter is the server's clock in ms cut to 32 bits: a tick near now is on that
    // clock where its difference from now puts it.
    const std::int64_t nowMs = nowMicros / 1000;
    // With nowMs 4294967301 (2^32 + 5) the tick is 5. A planned start at tick -10 lies 15 ms
    // before it, so serverMs gives 4294967286, on the uncut clock.
    const auto nowTick = static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMs));
    const auto serverMs = [&](std::int32_t tick) {
        return static_cast<qint64>(nowMs + tickDiff(tick, nowTick));
    };
    QJsonArray rows;
    for (const LiveSnapshot::Row& row : snapshot.rows) {
        QJsonObject o{{"place", text(row.place)},
                      {"number", text(row.number)},
                      {"time", text(row.time)},
                      {"split", text(row.split)},
                      {"state", stateName(row.state)}};
        // Stays null for waiting and status rows, and for a finished row without a time in ms.
        QJsonValue ms = QJsonValue::Null;
        // The state decides how value is read: a finish holds milliseconds already, a runner holds
        // his start tick. A start at tick 5000 seen at 12500 gives 7500; a start tick later than
        // the moment measured to gives 0 instead of a negative time.
        if (row.state == LiveSnapshot::State::Finished && row.value) {
            ms = *row.value;
        } else if (row.state == LiveSnapshot::State::Running && row.value) {
            // After END he stands where the race clock stopped; a loaded protocol's runner,
            // of another run of the clock, has no time here.
            if (snapshot.clockRunning)
                ms = std::max(0, tickDiff(nowTick, *row.value));
            else if (snapshot.clockStoppedTick)
                ms = std::max(0, tickDiff(*snapshot.clockStoppedTick, *row.value));
        }
        o.insert("ms", ms);
        insertRider(o, row.rider);
        o.insert("planned", text(row.planned));
        o.insert("departure", row.departure
                                  ? QJsonValue(QJsonObject{{"offsetMs", row.departure->offsetMs},
                                                           {"early", row.departure->early}})
                                  : QJsonValue(QJsonValue::Null));
        rows.append(o);
    }
    // Stays 0 before a race. After END it is measured to the stopped tick, as the runners' times
    // are, so both stand still together.
    std::int32_t clockMs = 0;
    if (snapshot.clockRunning)
        clockMs = std::max(0, tickDiff(nowTick, snapshot.raceStartTick));
    else if (snapshot.clockStoppedTick)
        clockMs = std::max(0, tickDiff(*snapshot.clockStoppedTick, snapshot.raceStartTick));
    QJsonObject root{{"run", run},
                     {"seq", static_cast<qint64>(seq)},
                     {"clock", QJsonObject{{"running", snapshot.clockRunning}, {"ms", clockMs}}},
                     {"accuracy", snapshot.accuracy},
                     {"event", text(snapshot.eventName)},
                     {"date", text(snapshot.date)},
                     {"rows", rows}};
    QJsonArray categories;
    for (const std::string& category : snapshot.categories)
        categories.append(text(category));
    root.insert("categories", categories);
    if (snapshot.last) {
        QJsonObject last{{"number", text(snapshot.last->number)},
                         {"time", text(snapshot.last->time)}};
        // Where he stands now: his row's place and what the participant list knows of him.
        const std::optional<LiveSnapshot::Row>& row = snapshot.last->row;
        // Without a matching row the place is empty and the rider a default one, so "last" has the
        // same keys either way.
        last.insert("place", row ? text(row->place) : QString());
        insertRider(last, row ? row->rider : LiveSnapshot::Row::Rider{});
        root.insert("last", last);
    } else
        root.insert("last", QJsonValue::Null);
    QJsonArray open;
    for (const LiveSnapshot::OpenTime& t : snapshot.open)
        open.append(QJsonObject{{"time", text(t.time)}, {"ms", t.ms}});
    root.insert("open", open);
    // atMs is not held at 0 or at now: a planned start already past simply lies before the moment
    // of sending.
    QJsonArray upcoming;
    for (const LiveSnapshot::Upcoming& u : snapshot.upcoming)
        upcoming.append(QJsonObject{{"number", text(u.number)},
                                    {"name", text(u.name)},
                                    {"planned", text(u.planned)},
                                    {"atMs", serverMs(u.tick)}});
    QJsonArray missed;
    for (const LiveSnapshot::Missed& m : snapshot.missed)
        missed.append(QJsonObject{{"number", text(m.number)}, {"name", text(m.name)}});
    root.insert("schedule", QJsonObject{{"mode", snapshot.startMode},
                                        {"upcoming", upcoming},
                                        {"openStarts", snapshot.openStarts},
                                        {"missed", missed}});
    // The cast picks QJsonValue's qint64 constructor; where std::int64_t is long and qint64 long
    // long, the bare value would be ambiguous.
    root.insert("serverUs", static_cast<qint64>(nowMicros));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
