/*
 * Admits an incoming TCP connection while the count is below the limit, and gives it a bounded
 * read buffer and a timer that aborts it. open_ holds one guarded pointer per admitted connection.
 * handOver points an entry at the new owner instead of the socket, and openConnections first
 * removes entries whose object is gone, so the count needs no disconnect signal.
 */
#include "server/ConnectionGate.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr char kDeadlineName[] = "connectionDeadline";
}

ConnectionGate::ConnectionGate(const ConnectionLimits& limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {
    setMaxPendingConnections(limits.maxConnections);
}

void ConnectionGate::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Counted before this socket joins open_: with a limit of 256, a count of 255 still admits it
    // and 256 refuses it.
    if (openConnections() >= limits_.maxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    open_.emplace_back(socket);
    socket->setReadBufferSize(limits_.maxRequestBytes);

    auto* deadline = new QTimer(socket);
    deadline->setObjectName(kDeadlineName);
    deadline->setSingleShot(true);
    deadline->setInterval(limits_.deadlineMs);
    connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
    // An answer going out starts the time anew: the next request on a kept-alive connection has
    // as long as the first.
    connect(socket, &QTcpSocket::bytesWritten, deadline, qOverload<>(&QTimer::start));
    deadline->start();
    addPendingConnection(socket);
}

void ConnectionGate::handOver(const QHostAddress& peer, quint16 peerPort, QObject* owner) {
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        if (socket->peerPort() != peerPort || socket->peerAddress() != peer)
            continue;
        // The timer is the socket's child and would go along with it, aborting the connection
        // under its new owner.
        delete socket->findChild<QTimer*>(kDeadlineName, Qt::FindDirectChildrenOnly);
        socket->setParent(owner);
        for (QPointer<QObject>& connection : open_) {
            if (connection == socket)
                connection = owner;
        }
        return;
    }
}

int ConnectionGate::openConnections() const {
    std::erase_if(open_, [](const QPointer<QObject>& connection) { return connection.isNull(); });
    return static_cast<int>(open_.size());
}
