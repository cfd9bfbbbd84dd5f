#include "live/LiveSnapshot.h"

#include "timing/CompetitorStatus.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/TickColumn.h"
#include "timing/TickCounter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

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
} // namespace

LiveSnapshot takeLiveSnapshot(const ProtocolContent& table, const RaceControl& race) {
    LiveSnapshot snapshot;
    snapshot.clockRunning = race.clockRunning();
    snapshot.raceStartTick = race.raceStartTick();
    snapshot.clockStoppedTick = race.endTick();
    snapshot.accuracy = race.accuracy();
    if (auto last = race.lastFinishShown())
        snapshot.last = LiveSnapshot::Finish{last->number, last->time};
    for (std::int32_t tick : race.openFinishTimes().ticks())
        snapshot.open.push_back({race.raceClockTextAt(tick), race.raceClockMsAt(tick)});
    for (int r = 1; r < table.rowCount(); ++r) {
        LiveSnapshot::Row row;
        row.place = table.getCell(ProtocolContent::kColPlace, r);
        row.number = table.getCell(ProtocolContent::kColNumber, r);
        row.time = table.getCell(ProtocolContent::kColTime, r);
        row.split = table.getCell(ProtocolContent::kColSplit, r);
        // A loaded protocol's row may hold neither a start tick nor a time in milliseconds.
        if (statusOfTime(row.time)) {
            row.state = LiveSnapshot::State::Status;
        } else if (!row.time.empty()) {
            row.state = LiveSnapshot::State::Finished;
            row.value = TickColumn::finishMs(table, r);
        } else if (const std::optional<std::int32_t> start = TickColumn::startTick(table, r)) {
            row.state = LiveSnapshot::State::Running;
            row.value = start;
        }
        if (row.number.empty() && row.time.empty() && row.split.empty() && !row.value)
            continue;
        snapshot.rows.push_back(std::move(row));
    }
    return snapshot;
}

QByteArray liveSnapshotJson(const LiveSnapshot& snapshot, const QString& run, std::int64_t seq,
                            std::int32_t nowTick) {
    QJsonArray rows;
    for (const LiveSnapshot::Row& row : snapshot.rows) {
        QJsonObject o{{"place", text(row.place)},
                      {"number", text(row.number)},
                      {"time", text(row.time)},
                      {"split", text(row.split)},
                      {"state", stateName(row.state)}};
        QJsonValue ms = QJsonValue::Null;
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
        rows.append(o);
    }
    std::int32_t clockMs = 0;
    if (snapshot.clockRunning)
        clockMs = std::max(0, tickDiff(nowTick, snapshot.raceStartTick));
    else if (snapshot.clockStoppedTick)
        clockMs = std::max(0, tickDiff(*snapshot.clockStoppedTick, snapshot.raceStartTick));
    QJsonObject root{{"run", run},
                     {"seq", static_cast<qint64>(seq)},
                     {"clock", QJsonObject{{"running", snapshot.clockRunning}, {"ms", clockMs}}},
                     {"accuracy", snapshot.accuracy},
                     {"rows", rows}};
    if (snapshot.last)
        root.insert("last", QJsonObject{{"number", text(snapshot.last->number)},
                                        {"time", text(snapshot.last->time)}});
    else
        root.insert("last", QJsonValue::Null);
    QJsonArray open;
    for (const LiveSnapshot::OpenTime& t : snapshot.open)
        open.append(QJsonObject{{"time", text(t.time)}, {"ms", t.ms}});
    root.insert("open", open);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
