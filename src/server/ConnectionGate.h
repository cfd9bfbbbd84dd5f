#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>

#include <vector>

class QTcpSocket;

// The bounds that keep the visitors of the results server from growing the program.
struct ConnectionLimits {
    // More at a time are closed at once.
    int maxConnections = 256;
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

// The listening socket of the results server, holding each connection to the limits. A
// connection that became a web socket leaves the deadline and the gate's ownership (handOver);
// it counts until its new owner goes.
class ConnectionGate : public QTcpServer {
    Q_OBJECT
public:
    explicit ConnectionGate(const ConnectionLimits& limits, QObject* parent = nullptr);

    int openConnections() const;
    // The connection from that peer leaves the deadline and becomes owner's child.
    void handOver(const QHostAddress& peer, quint16 peerPort, QObject* owner);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ConnectionLimits limits_;
    // What keeps each open connection: its socket, or the owner it was handed over to. Guarded
    // pointers, not signals: whoever takes a socket over may cut all its signal connections.
    mutable std::vector<QPointer<QObject>> open_;
};
