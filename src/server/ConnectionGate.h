#pragma once

#include "server/ConnectionLimits.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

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
