/*
 * Runs a LiveServer on its own thread and reaches it only by posted calls. The first non-zero port
 * starts the thread; after that, ports and snapshots go out through toServer_ and the outcome of
 * listening returns through back_. The posted calls share side_, so the server is created, used
 * and destroyed on its own thread.
 */
#include "server/LiveService.h"

#include "base/PostedCalls.h"
#include "server/LiveServer.h"

#include <QNetworkInterface>
#include <QThread>

struct LiveService::ServerSide {
    std::unique_ptr<LiveServer> server;
};

LiveService::LiveService(const TickCounter& ticks, QHostAddress address, ConnectionLimits limits,
                         QObject* parent)
    : QObject(parent), ticks_(ticks), address_(std::move(address)), limits_(limits),
      back_(std::make_unique<PostedCalls>()) {}

LiveService::~LiveService() {
    if (!thread_)
        return;
    // The server ends on its own thread, where its sockets live; then the thread.
    toServer_->post([side = side_] {
        side->server.reset();
        QThread::currentThread()->quit();
    });
    // A QThread must not be destroyed while it runs, so this waits for the posted quit before the
    // members go.
    thread_->wait();
    toServer_.reset();
}

void LiveService::startThread() {
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("live results"));
    thread_->start();
    toServer_ = std::make_unique<PostedCalls>(thread_.get());
    side_ = std::make_shared<ServerSide>();
    // Made on its thread: the server's web-socket part is a member of it, which moveToThread
    // would leave behind.
    toServer_->post([side = side_, &ticks = ticks_, limits = limits_, snapshot = latest_] {
        // The counter is passed by reference and must outlive the server.
        side->server = std::make_unique<LiveServer>(ticks, limits);
        // Hands over the last snapshot published before the server existed.
        side->server->publish(snapshot);
    });
}

void LiveService::setPort(quint16 port) {
    port_ = port;
    // Port 0 before any start creates no thread and emits nothing. Later it is posted like any
    // other port: the server stops listening, while its thread stays ready for the next one.
    if (!thread_) {
        if (port == 0)
            return;
        startThread();
    }
    toServer_->post([side = side_, port, address = address_, back = back_->poster(), self = this] {
        const QString reason = side->server->listenOn(port, address);
        back([self, port, reason] { self->reported(port, reason); });
    });
}

void LiveService::reported(quint16 port, const QString& reason) {
    // An answer to an earlier port, overtaken by a newer setting, is no news.
    if (port != port_)
        return;
    if (port == 0)
        emit stopped();
    else if (reason.isEmpty())
        emit listening(port);
    else
        emit failed(port, reason);
}

void LiveService::publish(LiveSnapshot snapshot) {
    // Kept even without a thread, because startThread gives it to the new server.
    latest_ = std::move(snapshot);
    if (!thread_)
        return;
    toServer_->post([side = side_, snapshot = latest_] { side->server->publish(snapshot); });
}

QStringList LiveService::addresses(quint16 port) {
    QStringList urls;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            urls << QStringLiteral("http://%1:%2/").arg(ip.toString()).arg(port);
        }
    }
    return urls;
}
