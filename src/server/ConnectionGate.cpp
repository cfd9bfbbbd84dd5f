#include "server/ConnectionGate.h"

#include <QTimer>

#include <algorithm>

namespace {
constexpr char kDeadlineName[] = "connectionDeadline";
// An upgrade's answer is a few hundred bytes; what is longer is passed on as it is.
constexpr qsizetype kMaxUpgradeAnswer = 8 * 1024;

// The peer as one address, whether it came over IPv4 or mapped into IPv6.
QHostAddress peerOf(const QTcpSocket& socket) {
    const QHostAddress peer = socket.peerAddress();
    bool v4 = false;
    const quint32 ip = peer.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip) : peer;
}
} // namespace

qint64 VisitorSocket::writeData(const char* data, qint64 size) {
    if (!holding_)
        return QTcpSocket::writeData(data, size);
    held_.append(data, size);
    const qsizetype end = held_.indexOf("\r\n\r\n");
    if (end < 0 && held_.size() < kMaxUpgradeAnswer)
        return size;
    holding_ = false;
    QByteArray answer;
    if (end < 0) {
        answer = held_;
    } else {
        // Each line with its CR; the empty one after the last is the end of the head.
        for (const QByteArray& line : held_.left(end + 2).split('\n')) {
            if (!line.isEmpty() && !line.trimmed().toLower().startsWith("access-control-allow-"))
                answer += line + '\n';
        }
        answer += "\r\n" + held_.mid(end + 4);
    }
    held_.clear();
    return QTcpSocket::writeData(answer.constData(), answer.size()) < 0 ? -1 : size;
}

ConnectionGate::ConnectionGate(const ConnectionLimits& limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {
    setMaxPendingConnections(limits.maxConnections);
}

void ConnectionGate::incomingConnection(qintptr descriptor) {
    auto* socket = new VisitorSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress peer = peerOf(*socket);
    if (openConnections() >= limits_.maxConnections ||
        openConnectionsFrom(peer) >= limits_.maxPerAddress) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    open_.push_back({socket, peer});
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
        delete socket->findChild<QTimer*>(kDeadlineName, Qt::FindDirectChildrenOnly);
        socket->setParent(owner);
        for (Open& connection : open_) {
            if (connection.keeper == socket)
                connection.keeper = owner;
        }
        return;
    }
}

void ConnectionGate::forgetClosed() const {
    std::erase_if(open_, [](const Open& connection) { return connection.keeper.isNull(); });
}

int ConnectionGate::openConnections() const {
    forgetClosed();
    return static_cast<int>(open_.size());
}

int ConnectionGate::openConnectionsFrom(const QHostAddress& peer) const {
    forgetClosed();
    return static_cast<int>(
        std::count_if(open_.begin(), open_.end(), [&](const Open& c) { return c.peer == peer; }));
}
