/*
 * Announces a fresh live snapshot after the protocol table or the race changes. The change signals
 * start one timer, and its timeout takes the snapshot and emits it. Journal entries supply the
 * tick at which the clock stopped.
 */
#include "live/LivePublisher.h"

#include "journal/JournalEntry.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

LivePublisher::LivePublisher(const ProtocolTable& table, const RaceControl& race, QObject* parent)
    : QObject(parent), table_(table), race_(race) {
    pending_.setSingleShot(true);
    // Fires once control is back in the event loop, so a burst of cell changes gives one snapshot
    // of the final state.
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, [this] { emit snapshotTaken(snapshot()); });
    connect(&table, &ProtocolTable::cellChanged, this, &LivePublisher::changed);
    connect(&table, &ProtocolTable::rowsChanged, this, &LivePublisher::changed);
    connect(&table, &ProtocolTable::loaded, this, &LivePublisher::changed);
    connect(&race, &RaceControl::stateChanged, this, &LivePublisher::changed);
    connect(&race, &RaceControl::journalEntry, this, &LivePublisher::journalled);
}

void LivePublisher::refresh() {
    changed();
}

LiveSnapshot LivePublisher::snapshot() const {
    return takeLiveSnapshot(table_, race_, clockStoppedTick_);
}

void LivePublisher::changed() {
    // Changes while inactive are dropped, not saved up; this holds for refresh too.
    if (active_ && !pending_.isActive())
        pending_.start();
}

void LivePublisher::journalled(const JournalEntry& entry) {
    // The race clock stands at END with the reading the window's clock keeps.
    if (entry.event == JournalEvent::End)
        clockStoppedTick_ = entry.tick;
    else if (entry.event == JournalEvent::Reset)
        clockStoppedTick_.reset();
    else
        return;
    changed();
}
