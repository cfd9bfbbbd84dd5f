/*
 * Gathers changes of the protocol table, the race and the event name into snapshots for its
 * listeners. A change only starts a timer; when that fires, the current state is read and emitted
 * once.
 */
#include "live/LivePublisher.h"

#include "base/WallClock.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

LivePublisher::LivePublisher(const ProtocolTable& table, const RaceControl& race,
                             const WallClock* clock, QObject* parent)
    : QObject(parent), table_(table), race_(race), clock_(clock) {
    pending_.setSingleShot(true);
    // Zero fires when control returns to the event loop, so 200 cells changed in one go give one
    // snapshot, taken after the last.
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, [this] { emit snapshotTaken(snapshot()); });
    connect(&table, &ProtocolTable::cellChanged, this, &LivePublisher::changed);
    connect(&table, &ProtocolTable::rowsChanged, this, &LivePublisher::changed);
    connect(&table, &ProtocolTable::loaded, this, &LivePublisher::changed);
    connect(&race, &RaceControl::raceEnded, this, &LivePublisher::changed);
    connect(&race, &RaceControl::openFinishTimesChanged, this, &LivePublisher::changed);
    // Names, clubs and categories: a participant list loaded, replaced or dropped.
    connect(&race, &RaceControl::participantsChanged, this, &LivePublisher::changed);
    // The planned starts, the mode, departures, open start times and missed windows.
    connect(&race, &RaceControl::scheduleChanged, this, &LivePublisher::changed);
}

void LivePublisher::setEventName(std::string name) {
    if (name == eventName_)
        return;
    eventName_ = std::move(name);
    changed();
}

void LivePublisher::refresh() {
    changed();
}

LiveSnapshot LivePublisher::snapshot() const {
    LiveSnapshot snapshot = takeLiveSnapshot(table_, race_);
    snapshot.eventName = eventName_;
    // The clock may be null; the date then stays as takeLiveSnapshot left it.
    if (clock_ != nullptr)
        snapshot.date = clock_->now().date().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    return snapshot;
}

void LivePublisher::changed() {
    // While inactive, a change is dropped, not remembered. A running timer needs no restart: its
    // snapshot reads the state when it fires.
    if (active_ && !pending_.isActive())
        pending_.start();
}
