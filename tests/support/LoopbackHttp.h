#pragma once

#include "support/EventLoopGuard.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>
#include <vector>

// A port of the loopback free a moment ago, for a server under test.
inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// As processUntil, and objects whose deletion was deferred go meanwhile, as in the program's own
// event loop (a bare processEvents leaves them).
template <class Pred> bool settleUntil(Pred pred, int guardMs = 5000) {
    return processUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        },
        guardMs);
}

// One answer of an HTTP server as it came over the wire.
struct HttpReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    // The server closed the connection (before or after answering).
    bool closed = false;

    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// A raw connection to a server on the loopback: sends bytes as given and reads one answer, with
// its body as long as Content-Length says. Runs the event loop while it waits (the server may
// live on this thread). From another loopback address (127.0.0.2 ...) when told: to the server
// another visitor.
class RawHttpClient {
public:
    explicit RawHttpClient(quint16 port, const QHostAddress& from = {}) {
        if (!from.isNull())
            socket_.bind(from);
        socket_.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
        // A refused connection was never connected, so it ends without disconnected.
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this] {
            if (socket_.state() == QAbstractSocket::UnconnectedState)
                closed_ = true;
        });
        processUntil(
            [this] { return socket_.state() == QAbstractSocket::ConnectedState || closed_; });
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    bool waitClosed(int guardMs = 5000) {
        return processUntil([this] { return closed_; }, guardMs);
    }
    bool closed() const { return closed_; }

    // The next answer, or what came until the server closed or guardMs passed. An answer to HEAD
    // has no body, whatever its Content-Length says.
    enum class Request { Other, Head };
    HttpReply reply(int guardMs = 5000, Request request = Request::Other) {
        const auto bodyLength = [request](const HttpReply& head) -> qsizetype {
            return request == Request::Head ? 0 : head.header("content-length").toLongLong();
        };
        HttpReply r;
        processUntil(
            [&] {
                buffer_ += socket_.readAll();
                const int end = buffer_.indexOf("\r\n\r\n");
                if (end < 0)
                    return closed_;
                HttpReply head;
                head.head = buffer_.left(end);
                return buffer_.size() >= end + 4 + bodyLength(head) || closed_;
            },
            guardMs);
        const int end = buffer_.indexOf("\r\n\r\n");
        if (end >= 0) {
            r.head = buffer_.left(end);
            const qsizetype length = bodyLength(r);
            r.body = buffer_.mid(end + 4, length);
            buffer_.remove(0, std::min<qsizetype>(buffer_.size(), end + 4 + length));
            const QList<QByteArray> statusLine = r.head.left(r.head.indexOf('\r')).split(' ');
            if (statusLine.size() >= 2)
                r.status = statusLine[1].toInt();
        }
        r.closed = closed_;
        return r;
    }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
    bool closed_ = false;
};

// A GET on a fresh connection.
inline HttpReply httpGet(quint16 port, const QByteArray& path) {
    RawHttpClient client(port);
    client.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return client.reply();
}

// A web-socket client that keeps every message it receives, parsed.
class RecordingWebSocket {
public:
    explicit RecordingWebSocket(quint16 port, const QString& path = QStringLiteral("/live")) {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            messages.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed = true; });
        socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
    }

    bool waitForMessages(std::size_t count, int guardMs = 5000) {
        return processUntil([&] { return messages.size() >= count; }, guardMs);
    }
    bool waitClosed(int guardMs = 5000) {
        return processUntil([&] { return closed; }, guardMs);
    }
    QWebSocket& socket() { return socket_; }

    std::vector<QJsonObject> messages;
    bool closed = false;

private:
    QWebSocket socket_;
};
