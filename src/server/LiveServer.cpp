#include "server/LiveServer.h"

#include "server/ConnectionGate.h"
#include "timing/TickCounter.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>
#include <array>

namespace {
using Status = QHttpServerResponder::StatusCode;

struct Page {
    const char* path;
    const char* resource;
    const char* type;
};
constexpr std::array kPages{
    Page{"/", ":/live/index.html", "text/html; charset=utf-8"},
    Page{"/uhr", ":/live/uhr.html", "text/html; charset=utf-8"},
    Page{"/live.js", ":/live/live.js", "text/javascript; charset=utf-8"},
    Page{"/live.css", ":/live/live.css", "text/css; charset=utf-8"},
};
constexpr char kJsonPath[] = "/protokoll.json";
constexpr char kWebSocketPath[] = "/live";

QByteArray resource(const char* name) {
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every answer: not kept by caches (the results change), not sniffed as another type, and no
// script or style but the server's own.
void answer(QHttpServerResponder&& responder, const QByteArray& body, const QByteArray& type,
            Status status) {
    responder.write(body,
                    {{"Content-Type", type},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Content-Security-Policy",
                      "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:"},
                     {"Allow", "GET"}},
                    status);
}

QString newRun() {
    const quint64 a = QRandomGenerator::system()->generate64();
    return QString::number(a, 16).rightJustified(16, QLatin1Char('0'));
}
} // namespace

// The pages are built into the server's library; a static library keeps them only when asked
// (outside the namespace: the macro declares a function of the global one).
static void loadPages() {
    Q_INIT_RESOURCE(live_pages);
}

LiveServer::LiveServer(const TickCounter& ticks, ConnectionLimits limits, QObject* parent)
    : QAbstractHttpServer(parent), ticks_(ticks), limits_(limits), run_(newRun()) {
    loadPages();
    // Read once: they are part of the program and do not change while it runs.
    for (const Page& page : kPages)
        pageBodies_.push_back(resource(page.resource));
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this,
            &LiveServer::acceptWebSockets);
    clock_.start();
    pinger_.setInterval(limits_.pingIntervalMs);
    connect(&pinger_, &QTimer::timeout, this, &LiveServer::pingClients);
    pinger_.start();
}

LiveServer::~LiveServer() {
    stop();
}

QString LiveServer::listenOn(quint16 port, const QHostAddress& address) {
    stop();
    if (port == 0)
        return {};
    auto* gate = new ConnectionGate(limits_, this);
    if (!gate->listen(address, port)) {
        const QString reason = gate->errorString();
        delete gate;
        return reason;
    }
    gate_ = gate;
    bind(gate_);
    return {};
}

quint16 LiveServer::port() const {
    return gate_ ? gate_->serverPort() : 0;
}

int LiveServer::openConnections() const {
    return gate_ ? gate_->openConnections() : 0;
}

void LiveServer::stop() {
    const std::vector<Client> clients = std::move(clients_);
    clients_.clear();
    for (const Client& client : clients) {
        client.socket->disconnect(this);
        client.socket->abort();
        delete client.socket;
    }
    // Closes the listening socket and every connection not yet a web socket.
    delete gate_;
    gate_ = nullptr;
}

QByteArray LiveServer::snapshotJson() const {
    return liveSnapshotJson(current_, run_, seq_, ticks_.now());
}

void LiveServer::publish(const LiveSnapshot& snapshot) {
    current_ = snapshot;
    ++seq_;
    if (clients_.empty())
        return;
    // Made once for all clients.
    const QString message = QString::fromUtf8(snapshotJson());
    // A copy: a client dropped on the way leaves the list.
    const std::vector<Client> clients = clients_;
    for (const Client& client : clients)
        send(client.socket, message);
}

void LiveServer::send(QWebSocket* client, const QString& message) {
    // What is still unsent after a flush is what the system's buffers would not take: the client
    // has not read it. One message always fits, so a large protocol drops nobody who keeps up.
    if (client->state() != QAbstractSocket::ConnectedState ||
        client->bytesToWrite() > limits_.maxUnsentBytes) {
        drop(client);
        return;
    }
    client->sendTextMessage(message);
    client->flush();
}

void LiveServer::pingClients() {
    const qint64 now = clock_.elapsed();
    const std::vector<Client> clients = clients_;
    for (const Client& client : clients) {
        if (now - client.heardAt > 3 * qint64(limits_.pingIntervalMs))
            drop(client.socket);
        else
            client.socket->ping();
    }
}

void LiveServer::drop(QWebSocket* client) {
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [client](const Client& c) { return c.socket == client; });
    if (it == clients_.end())
        return;
    clients_.erase(it);
    client->disconnect(this);
    client->abort();
    client->deleteLater();
}

void LiveServer::acceptWebSockets() {
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> pending = nextPendingWebSocketConnection();
        if (!pending)
            break;
        QWebSocket* client = pending.release();
        // The connection now belongs to the web socket and lives as long as it does.
        if (gate_)
            gate_->handOver(client->peerAddress(), client->peerPort(), client);
        // A peer gone before its handshake was done gives a web socket that never connected.
        if (client->requestUrl().path() != QLatin1String(kWebSocketPath) || !gate_ ||
            client->state() != QAbstractSocket::ConnectedState) {
            client->abort();
            client->deleteLater();
            continue;
        }
        client->setParent(this);
        client->setMaxAllowedIncomingFrameSize(kMaxIncomingFrameBytes);
        client->setMaxAllowedIncomingMessageSize(kMaxIncomingFrameBytes);
        clients_.push_back({client, clock_.elapsed()});
        connect(client, &QWebSocket::disconnected, this, [this, client] { drop(client); });
        connect(client, &QWebSocket::pong, this, [this, client] {
            for (Client& c : clients_) {
                if (c.socket == client)
                    c.heardAt = clock_.elapsed();
            }
        });
        send(client, QString::fromUtf8(snapshotJson()));
    }
}

bool LiveServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    // Qt makes a web socket of a request for one when the handler takes it (and leaves it
    // unanswered); one for another path is not taken, and missingHandler answers it.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return path == QLatin1String(kWebSocketPath) &&
               request.method() == QHttpServerRequest::Method::Get;
    QHttpServerResponder responder = makeResponder(request, socket);
    const bool json = path == QLatin1String(kJsonPath);
    const auto page = std::find_if(kPages.begin(), kPages.end(),
                                   [&](const Page& p) { return path == QLatin1String(p.path); });
    if (!json && page == kPages.end()) {
        answer(std::move(responder), "Nicht gefunden\n", "text/plain; charset=utf-8",
               Status::NotFound);
    } else if (request.method() != QHttpServerRequest::Method::Get) {
        answer(std::move(responder), "Nur GET\n", "text/plain; charset=utf-8",
               Status::MethodNotAllowed);
    } else if (json) {
        answer(std::move(responder), snapshotJson(), "application/json; charset=utf-8", Status::Ok);
    } else {
        answer(std::move(responder), pageBodies_[std::distance(kPages.begin(), page)], page->type,
               Status::Ok);
    }
    // A client that sends requests and never reads the answers is cut off.
    if (socket->bytesToWrite() > limits_.maxUnsentBytes)
        socket->abort();
    return true;
}

void LiveServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    answer(makeResponder(request, socket), "Nicht gefunden\n", "text/plain; charset=utf-8",
           Status::NotFound);
}
