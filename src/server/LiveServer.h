#pragma once

#include "live/LiveSnapshot.h"
#include "server/ConnectionGate.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QWebSocket;
class TickCounter;

// The results server for the race's network: the pages, the protocol as JSON and a web socket
// that sends every change. Lives on a thread of its own (LiveService makes it there); its clients
// never reach the timing, and none of them can hold up another: a web-socket client that stops
// reading is dropped once more than the limit waits for it, one that sends anything but the
// answers to the server's pings, its goodbye or the clock requests of the pages (within their
// rate) at once, and one opened by another site's page is refused; the other bounds are
// ConnectionGate's.
//
// The pages' clock: a page sends {"sync":<its own clock reading>} and gets at once
// {"sync":<the same>,"us":<the server's clock in µs>}, read just before the answer goes out;
// the server's clock is TickCounter::nowMicros, on which the snapshot's planned starts stand.
//
// The clock probe, for the benchmark that measures a page's estimate of that clock: off unless
// the one who made the server enables it, and then only the server starts an exchange. It sends
// {"probe":<n>}; the start page answers at once {"probe":<n>,"est":<its estimate of the server's
// clock in ms>,"unc":<the uncertainty it shows, ms>}. The server's clock read just before the
// probe went out and when the answer came brackets the moment of the page's estimate. A client's
// answer to no probe of the server, or while probes are off, is anything else: it drops it.
class LiveServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // The pages send nothing on the web socket; a client's frame is never large.
    static constexpr quint64 kMaxIncomingFrameBytes = 4 * 1024;
    // A clock request is no longer than this.
    static constexpr qsizetype kMaxSyncRequestBytes = 64;
    // A page's answer to a clock probe is no longer than this.
    static constexpr qsizetype kMaxProbeAnswerBytes = 128;

    // One exchange of the clock probe, on the server's clock (µs) and the page's answer (ms).
    struct ProbeAnswer {
        std::int64_t sentUs = 0;
        std::int64_t receivedUs = 0;
        double estimateMs = 0;
        double uncertaintyMs = 0;
    };
    using ProbeHandler = std::function<void(const ProbeAnswer&)>;

    explicit LiveServer(const TickCounter& ticks, ConnectionLimits limits = {},
                        QObject* parent = nullptr);
    ~LiveServer() override;

    // Listens on port (every address of the machine unless told); 0 stops. An empty text on
    // success, else the reason.
    QString listenOn(quint16 port, const QHostAddress& address = QHostAddress::Any);
    quint16 port() const;

    // The next change: every client gets it, in the order of the calls.
    void publish(const LiveSnapshot& snapshot);

    // The clock probe (see above): every answer goes to handler, on the server's thread. Only for
    // a benchmark; the program never enables it.
    void enableClockProbes(ProbeHandler handler);
    // Sends every web-socket client a probe, in place of any it has not answered; how many went
    // out (none while probes are off).
    int probeClocks();

    int webSocketClients() const { return static_cast<int>(clients_.size()); }
    int openConnections() const;
    // The run's mark in every snapshot; a new server (a new start of the program) has a new one.
    const QString& run() const { return run_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Client {
        // When it last answered one of the server's pings (or came).
        qint64 heardAt = 0;
        // What the last ping carried: only a pong with it is an answer.
        QByteArray awaited;
        // The bytes the server put out to it (messages, pings), and those the system took: what
        // went out beyond the first was written by the web socket itself, answering a ping.
        qint64 ours = 0;
        qint64 written = 0;
        // The clock requests it may still send now, refilled with time.
        double syncTokens = 0;
        qint64 syncFilledAt = 0;
        // The clock probe it has still to answer (0: none) and the server's clock as it went.
        std::int64_t probe = 0;
        std::int64_t probeSentUs = 0;
    };
    void acceptWebSockets();
    // The web-socket clients as they are now: a copy to go through while sending, which may drop
    // some of them.
    std::vector<QWebSocket*> clientsNow() const;
    void pingClients();
    void send(QWebSocket* client, const QString& message);
    // Runs write, which sends to client, and counts what it put out as the server's.
    void putOut(QWebSocket* client, const std::function<void()>& write);
    bool keepsToTheRules(QWebSocket* client, const Client& state) const;
    // Drops the client unless it keeps to the rules.
    void check(QWebSocket* client);
    void drop(QWebSocket* client);
    // A text message: a clock request within its rate is answered, anything else drops.
    void received(QWebSocket* client, const QString& message);
    // Whether message answered the client's probe; then the handler has it.
    bool probeAnswered(Client& state, const QString& message, std::int64_t receivedUs);
    void stop();
    QByteArray snapshotJson() const;

    const TickCounter& ticks_;
    ConnectionLimits limits_;
    ConnectionGate* gate_ = nullptr;
    std::unordered_map<QWebSocket*, Client> clients_;
    // The built-in pages' texts, in the order of the server's table of paths.
    std::vector<QByteArray> pageBodies_;
    QElapsedTimer clock_;
    QTimer pinger_;
    QString run_;
    std::int64_t seq_ = 0;
    ProbeHandler probeHandler_;
    std::int64_t probes_ = 0;
    LiveSnapshot current_;
};
