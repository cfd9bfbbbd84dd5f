#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

// The bounds that keep the visitors of the results server from growing the program.
struct ConnectionLimits {
    // More at a time are closed at once.
    int maxConnections = 256;
    // And from one peer address, web sockets and page loads together: one visitor (one script)
    // cannot hold the rest, and a browser needs a handful at most.
    int maxPerAddress = 16;
    // A request that does not fit the read buffer stops being read (and meets the deadline).
    qint64 maxRequestBytes = 16 * 1024;
    // A connection not answered within this time of opening or of its last answer is closed.
    int deadlineMs = 5000;
    // A client with more unsent than this (beyond what the system's buffers took) is dropped.
    qint64 maxUnsentBytes = 256 * 1024;
    // Web-socket clients are pinged this often; one that has not answered for three times as
    // long is gone (a phone that left the network says no goodbye) and is dropped.
    int pingIntervalMs = 15000;
};

// A visitor's connection. The answer to a web-socket upgrade that it is told of goes out without
// the Access-Control-Allow-* lines Qt's handshake adds: they would echo whatever page opened the
// socket (or allow any), and a web socket needs none of them.
class VisitorSocket : public QTcpSocket {
    Q_OBJECT
public:
    using QTcpSocket::QTcpSocket;
    // The next answer written is the upgrade's.
    void upgradeAnswerFollows() { holding_ = true; }

protected:
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool holding_ = false;
    QByteArray held_;
};

// The listening socket of the results server, holding each connection to the limits. A
// connection that became a web socket leaves the deadline and the gate's ownership (handOver);
// it counts (for its peer's address too) until its new owner goes.
class ConnectionGate : public QTcpServer {
    Q_OBJECT
public:
    explicit ConnectionGate(const ConnectionLimits& limits, QObject* parent = nullptr);

    int openConnections() const;
    int openConnectionsFrom(const QHostAddress& peer) const;
    // The connection from that peer leaves the deadline and becomes owner's child.
    void handOver(const QHostAddress& peer, quint16 peerPort, QObject* owner);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Open {
        // What keeps the connection: its socket, or the owner it was handed over to. A guarded
        // pointer, not signals: whoever takes a socket over may cut all its signal connections.
        QPointer<QObject> keeper;
        QHostAddress peer;
    };
    void forgetClosed() const;

    ConnectionLimits limits_;
    mutable std::vector<Open> open_;
};
