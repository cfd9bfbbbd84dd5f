#pragma once

#include "live/LiveSnapshot.h"

#include <QObject>
#include <QTimer>

class ProtocolTable;
class RaceControl;

// Follows the protocol and the race on the UI thread and hands the results pages one snapshot per
// command: the signals of one command (a STOP writes several cells and sorts the table) are taken
// together when the event loop comes round, so the pages never see half a command.
class LivePublisher : public QObject {
    Q_OBJECT
public:
    LivePublisher(const ProtocolTable& table, const RaceControl& race, QObject* parent = nullptr);

    // Without a server to hand them to, commands take no snapshots (on when made).
    void setActive(bool active) { active_ = active; }
    // A new snapshot also when nothing in the protocol changed (the time format did).
    void refresh();
    LiveSnapshot snapshot() const;

signals:
    void snapshotTaken(const LiveSnapshot& snapshot);

private:
    void changed();

    const ProtocolTable& table_;
    const RaceControl& race_;
    QTimer pending_;
    bool active_ = true;
};
