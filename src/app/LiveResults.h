#pragma once

#include "server/ConnectionLimits.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

class ErrorReport;
class LivePublisher;
class LiveService;
class ProtocolTable;
class RaceControl;
class RaceWindow;
class TickCounter;
class WallClock;

// The live results on the race's network: the publisher that takes one snapshot per command, the
// server that sends it to the browsers, and the window's address line, which shows where the
// pages are reached while the server listens and follows the machine's addresses. Off until a
// port is set.
class LiveResults : public QObject {
    Q_OBJECT
public:
    // loopbackOnly: the server listens on the loopback only (tests), else on every address of
    // the machine; limits: the bounds of its connections. errors: where a port that cannot be
    // opened is told. clock: the date that heads the pages.
    LiveResults(const ProtocolTable& table, const RaceControl& race, const TickCounter& ticks,
                const WallClock& clock, RaceWindow& window, ErrorReport& errors, bool loopbackOnly,
                const ConnectionLimits& limits);
    ~LiveResults() override;
    LiveResults(const LiveResults&) = delete;
    LiveResults& operator=(const LiveResults&) = delete;

    // The port the results are served on; 0 while they are off.
    int port() const { return port_; }
    // Serves them on port, 0 stops them. The same port again is no change, unless it failed to
    // open: its holder may have let go.
    void setPort(int port);
    // A new snapshot although nothing in the protocol changed (the time format did).
    void refresh();
    // The event's name that heads the pages (empty: none).
    void setEventName(const std::string& name);

private:
    void showAddresses();
    void hideAddresses();

    RaceWindow& window_;
    ErrorReport& errors_;
    // One snapshot per command to the server's thread.
    std::unique_ptr<LivePublisher> publisher_;
    std::unique_ptr<LiveService> service_;
    // The machine's addresses change (a network joined later, a new lease): the address line
    // follows them while the server listens.
    QTimer addressCheck_;
    int port_ = 0;
    bool failed_ = false;
};
