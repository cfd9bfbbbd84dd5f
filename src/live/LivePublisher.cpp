#include "live/LivePublisher.h"

#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

LivePublisher::LivePublisher(const ProtocolTable& table, const RaceControl& race, QObject* parent)
    : QObject(parent), table_(table), race_(race) {
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, [this] { emit snapshotTaken(snapshot()); });
    connect(&table, &ProtocolTable::cellChanged, this, &LivePublisher::changed);
    connect(&table, &ProtocolTable::rowsChanged, this, &LivePublisher::changed);
    connect(&table, &ProtocolTable::loaded, this, &LivePublisher::changed);
    connect(&race, &RaceControl::raceEnded, this, &LivePublisher::changed);
    connect(&race, &RaceControl::openFinishTimesChanged, this, &LivePublisher::changed);
}

void LivePublisher::refresh() {
    changed();
}

LiveSnapshot LivePublisher::snapshot() const {
    return takeLiveSnapshot(table_, race_);
}

void LivePublisher::changed() {
    if (active_ && !pending_.isActive())
        pending_.start();
}
