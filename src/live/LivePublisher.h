#pragma once

#include "live/LiveSnapshot.h"

#include <QObject>
#include <QTimer>

#include <string>

class ProtocolTable;
class RaceControl;
class WallClock;

// Follows the protocol and the race on the UI thread and hands the results pages one snapshot per
// command: the signals of one command (a STOP writes several cells and sorts the table) are taken
// together when the event loop comes round, so the pages never see half a command.
class LivePublisher : public QObject {
    Q_OBJECT
public:
    // clock: the day's date that heads the pages (none without one).
    LivePublisher(const ProtocolTable& table, const RaceControl& race,
                  const WallClock* clock = nullptr, QObject* parent = nullptr);

    // Without a server to hand them to, commands take no snapshots (on when made).
    void setActive(bool active) { active_ = active; }
    // A new snapshot also when nothing in the protocol changed (the time format did).
    void refresh();
    // The event's name that heads the pages (UTF-8, empty: none); a new one is a change.
    void setEventName(std::string name);
    LiveSnapshot snapshot() const;

signals:
    void snapshotTaken(const LiveSnapshot& snapshot);

private:
    void changed();

    const ProtocolTable& table_;
    const RaceControl& race_;
    const WallClock* clock_ = nullptr;
    std::string eventName_;
    QTimer pending_;
    bool active_ = true;
};
