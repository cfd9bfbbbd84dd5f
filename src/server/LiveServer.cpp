#include "server/LiveServer.h"

#include "server/ConnectionGate.h"
#include "timing/TickCounter.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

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
    Page{"/start", ":/live/start.html", "text/html; charset=utf-8"},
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
// script or style but the server's own. The answer to HEAD has no body (the client reads none,
// and would take it for the start of the next answer).
void answer(const QHttpServerRequest& request, QHttpServerResponder&& responder,
            const QByteArray& body, const QByteArray& type, Status status) {
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    responder.write(head ? QByteArray() : body,
                    {{"Content-Type", type},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Content-Security-Policy",
                      "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:"},
                     {"Allow", "GET"}},
                    status);
}

bool isWebSocketRequest(const QHttpServerRequest& request) {
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

// Whether the page that opens a web socket is one of the server's own: a browser names the page's
// origin, which must then be the host and port the request went to; a client that is no browser
// names none. Any other page (another site's, one of a file, "null") gets no web socket: it
// would hold connections of its visitor's address.
bool fromOwnPage(const QHttpServerRequest& request) {
    const QByteArray origin = request.value("origin");
    if (origin.isEmpty())
        return true;
    const QUrl page(QString::fromLatin1(origin), QUrl::StrictMode);
    const QUrl self(QStringLiteral("http://") + QString::fromLatin1(request.value("host")),
                    QUrl::StrictMode);
    const bool http = page.scheme() == QLatin1String("http");
    if (!page.isValid() || (!http && page.scheme() != QLatin1String("https")) ||
        page.host().isEmpty() || !page.userInfo().isEmpty() || !page.path().isEmpty() ||
        !self.isValid() || !self.userInfo().isEmpty() || !self.path().isEmpty())
        return false;
    return page.host() == self.host() && page.port(http ? 80 : 443) == self.port(80);
}

// A page's message as the JSON object it must be, no longer than maxBytes; none otherwise.
std::optional<QJsonObject> smallJsonObject(const QString& message, qsizetype maxBytes) {
    if (message.size() > maxBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The page's clock reading in a clock request: {"sync":<a finite number>} and nothing else.
std::optional<double> syncRequest(const QString& message) {
    const std::optional<QJsonObject> object =
        smallJsonObject(message, LiveServer::kMaxSyncRequestBytes);
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    const QJsonValue value = o.value(QLatin1String("sync"));
    if (o.size() != 1 || !value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// A page's answer to the clock probe n: {"probe":n,"est":<finite>,"unc":<finite, not negative>}
// and nothing else.
std::optional<LiveServer::ProbeAnswer> probeAnswer(const QString& message, std::int64_t probe) {
    const std::optional<QJsonObject> object =
        smallJsonObject(message, LiveServer::kMaxProbeAnswerBytes);
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    const QJsonValue n = o.value(QLatin1String("probe"));
    const QJsonValue est = o.value(QLatin1String("est"));
    const QJsonValue unc = o.value(QLatin1String("unc"));
    if (o.size() != 3 || !n.isDouble() || n.toDouble() != double(probe) || !est.isDouble() ||
        !std::isfinite(est.toDouble()) || !unc.isDouble() || !std::isfinite(unc.toDouble()) ||
        unc.toDouble() < 0)
        return std::nullopt;
    LiveServer::ProbeAnswer answer;
    answer.estimateMs = est.toDouble();
    answer.uncertaintyMs = unc.toDouble();
    return answer;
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
    const std::unordered_map<QWebSocket*, Client> clients = std::move(clients_);
    clients_.clear();
    for (const auto& [socket, state] : clients) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    // Closes the listening socket and every connection not yet a web socket.
    delete gate_;
    gate_ = nullptr;
}

QByteArray LiveServer::snapshotJson() const {
    return liveSnapshotJsonAt(current_, run_, seq_, ticks_.nowMicros());
}

void LiveServer::publish(const LiveSnapshot& snapshot) {
    current_ = snapshot;
    ++seq_;
    if (clients_.empty())
        return;
    // Made once for all clients.
    const QString message = QString::fromUtf8(snapshotJson());
    for (QWebSocket* client : clientsNow())
        send(client, message);
}

std::vector<QWebSocket*> LiveServer::clientsNow() const {
    std::vector<QWebSocket*> clients;
    clients.reserve(clients_.size());
    for (const auto& [socket, state] : clients_)
        clients.push_back(socket);
    return clients;
}

void LiveServer::send(QWebSocket* client, const QString& message) {
    // What is still unsent after a flush is what the system's buffers would not take: the client
    // has not read it. One message always fits, so a large protocol drops nobody who keeps up.
    const auto it = clients_.find(client);
    if (it == clients_.end())
        return;
    if (!keepsToTheRules(client, it->second)) {
        drop(client);
        return;
    }
    putOut(client, [client, &message] {
        client->sendTextMessage(message);
        client->flush();
    });
}

void LiveServer::putOut(QWebSocket* client, const std::function<void()>& write) {
    const auto queued = [client](const Client& state) {
        return state.written + client->bytesToWrite();
    };
    const qint64 before = queued(clients_.at(client));
    write();
    // The flush may have found the line broken and the client gone.
    if (const auto it = clients_.find(client); it != clients_.end())
        it->second.ours += queued(it->second) - before;
}

bool LiveServer::keepsToTheRules(QWebSocket* client, const Client& state) const {
    const qint64 unsent = client->bytesToWrite();
    return client->state() == QAbstractSocket::ConnectedState && unsent <= limits_.maxUnsentBytes &&
           state.written + unsent == state.ours;
}

void LiveServer::check(QWebSocket* client) {
    const auto it = clients_.find(client);
    if (it != clients_.end() && !keepsToTheRules(client, it->second))
        drop(client);
}

void LiveServer::pingClients() {
    const qint64 now = clock_.elapsed();
    for (QWebSocket* client : clientsNow()) {
        const auto it = clients_.find(client);
        if (it == clients_.end())
            continue;
        if (now - it->second.heardAt > 3 * qint64(limits_.pingIntervalMs) ||
            !keepsToTheRules(client, it->second)) {
            drop(client);
            continue;
        }
        // Not to be guessed: a client that does not read cannot answer it.
        const quint64 mark = QRandomGenerator::global()->generate64();
        it->second.awaited = QByteArray(reinterpret_cast<const char*>(&mark), sizeof mark);
        putOut(client, [client, payload = it->second.awaited] { client->ping(payload); });
    }
}

void LiveServer::drop(QWebSocket* client) {
    if (clients_.erase(client) == 0)
        return;
    client->disconnect(this);
    client->abort();
    client->deleteLater();
}

void LiveServer::enableClockProbes(ProbeHandler handler) {
    probeHandler_ = std::move(handler);
}

int LiveServer::probeClocks() {
    if (!probeHandler_)
        return 0;
    int sent = 0;
    for (QWebSocket* client : clientsNow()) {
        const auto it = clients_.find(client);
        if (it == clients_.end() || !keepsToTheRules(client, it->second))
            continue;
        const std::int64_t probe = ++probes_;
        const QString message = QStringLiteral("{\"probe\":%1}").arg(probe);
        it->second.probe = probe;
        putOut(client, [this, client, &message] {
            // The reading as late as the probe allows: the page answers after it.
            const std::int64_t sentUs = ticks_.nowMicros();
            if (const auto c = clients_.find(client); c != clients_.end())
                c->second.probeSentUs = sentUs;
            client->sendTextMessage(message);
            client->flush();
        });
        ++sent;
    }
    return sent;
}

bool LiveServer::probeAnswered(Client& state, const QString& message, std::int64_t receivedUs) {
    if (!probeHandler_ || state.probe == 0)
        return false;
    std::optional<ProbeAnswer> answer = probeAnswer(message, state.probe);
    if (!answer)
        return false;
    state.probe = 0;
    answer->sentUs = state.probeSentUs;
    answer->receivedUs = receivedUs;
    probeHandler_(*answer);
    return true;
}

void LiveServer::received(QWebSocket* client, const QString& message) {
    // Read first: the moment a probe's answer came, before anything is made of it.
    const std::int64_t receivedUs = ticks_.nowMicros();
    const auto it = clients_.find(client);
    if (it == clients_.end())
        return;
    Client& state = it->second;
    if (probeAnswered(state, message, receivedUs))
        return;
    const qint64 now = clock_.elapsed();
    state.syncTokens =
        std::min(double(limits_.syncBurst), state.syncTokens + double(now - state.syncFilledAt) *
                                                                   limits_.syncPerSecond / 1000);
    state.syncFilledAt = now;
    const std::optional<double> pageClock = syncRequest(message);
    if (!pageClock || state.syncTokens < 1 || !keepsToTheRules(client, state)) {
        QMetaObject::invokeMethod(
            client, [this, client] { drop(client); }, Qt::QueuedConnection);
        return;
    }
    state.syncTokens -= 1;
    putOut(client, [this, client, &pageClock] {
        // The reading as late as the answer allows: all but the send is made before.
        const QString head = QStringLiteral("{\"sync\":") +
                             QString::fromUtf8(QJsonDocument(QJsonObject{{"s", *pageClock}})
                                                   .toJson(QJsonDocument::Compact)
                                                   .mid(5)
                                                   .chopped(1)) +
                             QStringLiteral(",\"us\":");
        client->sendTextMessage(head + QString::number(ticks_.nowMicros()) + QLatin1Char('}'));
        client->flush();
    });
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
        // What the handshake left unsent is counted as the server's.
        clients_[client] = {clock_.elapsed(),          {},
                            client->bytesToWrite(),    0,
                            double(limits_.syncBurst), clock_.elapsed()};
        connect(client, &QWebSocket::disconnected, this, [this, client] { drop(client); });
        connect(client, &QWebSocket::bytesWritten, this, [this, client](qint64 bytes) {
            if (const auto it = clients_.find(client); it != clients_.end())
                it->second.written += bytes;
        });
        connect(client, &QWebSocket::pong, this,
                [this, client](quint64, const QByteArray& payload) {
                    const auto it = clients_.find(client);
                    if (it == clients_.end() || it->second.awaited.isEmpty() ||
                        payload != it->second.awaited)
                        return;
                    it->second.awaited.clear();
                    it->second.heardAt = clock_.elapsed();
                });
        // The pages send only their clock requests, answered at once (the round trip is the
        // clock's uncertainty). Anything else is dropped once the web socket is done with the
        // frame (queued: the signals come from amid its reading).
        connect(client, &QWebSocket::textMessageReceived, this,
                [this, client](const QString& message) { received(client, message); });
        connect(
            client, &QWebSocket::binaryFrameReceived, client, [this, client] { drop(client); },
            Qt::QueuedConnection);
        // After the web socket has read what came (and answered any ping), checked: the
        // answers to a flood of pings never pile up beyond what one read brings.
        if (auto* line = client->findChild<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
            connect(
                line, &QTcpSocket::readyRead, client, [this, client] { check(client); },
                Qt::QueuedConnection);
            // Each message goes out at once: the answer to a clock request held back until the
            // page acknowledged the message before (Nagle's rule against the page's delayed
            // acknowledgement) would widen the page's clock by tens of ms.
            line->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        }
        send(client, QString::fromUtf8(snapshotJson()));
    }
}

bool LiveServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    // Qt makes a web socket of a request for one when the handler takes it (and leaves it
    // unanswered); one for another path or from another site's page is not taken, and
    // missingHandler answers it.
    if (isWebSocketRequest(request)) {
        const bool take = path == QLatin1String(kWebSocketPath) &&
                          request.method() == QHttpServerRequest::Method::Get &&
                          fromOwnPage(request);
        if (auto* visitor = qobject_cast<VisitorSocket*>(socket); take && visitor)
            visitor->upgradeAnswerFollows();
        return take;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    const bool json = path == QLatin1String(kJsonPath);
    const auto page = std::find_if(kPages.begin(), kPages.end(),
                                   [&](const Page& p) { return path == QLatin1String(p.path); });
    if (!json && page == kPages.end()) {
        answer(request, std::move(responder), "Nicht gefunden\n", "text/plain; charset=utf-8",
               Status::NotFound);
    } else if (request.method() != QHttpServerRequest::Method::Get) {
        answer(request, std::move(responder), "Nur GET\n", "text/plain; charset=utf-8",
               Status::MethodNotAllowed);
    } else if (json) {
        answer(request, std::move(responder), snapshotJson(), "application/json; charset=utf-8",
               Status::Ok);
    } else {
        answer(request, std::move(responder), pageBodies_[std::distance(kPages.begin(), page)],
               page->type, Status::Ok);
    }
    // A client that sends requests and never reads the answers is cut off.
    if (socket->bytesToWrite() > limits_.maxUnsentBytes)
        socket->abort();
    return true;
}

void LiveServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (isWebSocketRequest(request) && request.url().path() == QLatin1String(kWebSocketPath) &&
        !fromOwnPage(request)) {
        answer(request, makeResponder(request, socket), "Nur von den eigenen Seiten\n",
               "text/plain; charset=utf-8", Status::Forbidden);
        return;
    }
    answer(request, makeResponder(request, socket), "Nicht gefunden\n", "text/plain; charset=utf-8",
           Status::NotFound);
}
