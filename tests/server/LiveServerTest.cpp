// The results server on the loopback, server and clients on the test's thread: what each path
// answers, the snapshot as JSON and over the web socket, and the bounds that keep a bad visitor
// from reaching anyone but himself.
#include "server/LiveServer.h"

#include "support/FakeTickCounter.h"
#include "support/LoopbackHttp.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client's opening of the web socket, sent by hand by the clients that then misbehave.
constexpr char kWebSocketHandshake[] =
    "GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Version: 13\r\n\r\n";

// The same with the Host and Origin a browser would send (an empty origin: none).
QByteArray handshakeWith(const QByteArray& host, const QByteArray& origin) {
    QByteArray h = "GET /live HTTP/1.1\r\nHost: " + host +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!origin.isEmpty())
        h += "Origin: " + origin + "\r\n";
    return h + "\r\n";
}

// A frame as a client sends it: whole, masked, its payload short (as every control frame's).
enum Opcode : char { Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };
QByteArray clientFrame(Opcode opcode, const QByteArray& payload) {
    const char mask[4] = {0x37, char(0xfa), 0x21, 0x3d};
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    frame.append(char(0x80 | payload.size()));
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

// A web-socket client by hand on a plain socket with a small receive buffer: the handshake, then
// only what the test writes; it never reads, so what the server sends it piles up there.
class UnreadingPeer {
public:
    explicit UnreadingPeer(quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        if (connected_)
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~UnreadingPeer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return connected_; }
    // As much of bytes as the system takes now; false once the server closed the connection.
    bool write(const QByteArray& bytes) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

LiveSnapshot snapshotWith(const std::string& number, const std::string& time, std::int32_t ms) {
    LiveSnapshot s;
    s.rows.push_back({"1", number, time, "0,00", LiveSnapshot::State::Finished, ms, {}, {}, {}});
    s.last = LiveSnapshot::Finish{number, time, {}};
    return s;
}

class LiveServerTest : public ::testing::Test {
protected:
    void start(ConnectionLimits limits = {}) {
        server = std::make_unique<LiveServer>(ticks, limits);
        port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        ASSERT_EQ(server->listenOn(port, QHostAddress::LocalHost), QString());
    }
    void SetUp() override { start(); }
    // The client is served as before: the next change reaches it, and it stays open.
    void expectStillServed(RecordingWebSocket& client) {
        const std::size_t had = client.messages.size();
        server->publish(snapshotWith(std::to_string(++changes), "1,00", 1000));
        EXPECT_TRUE(client.waitForMessages(had + 1));
        EXPECT_FALSE(client.closed);
    }

    FakeTickCounter ticks{500000};
    std::unique_ptr<LiveServer> server;
    quint16 port = 0;
    int changes = 0;
};

struct PathCase {
    const char* request;
    int status;
    const char* type;
};

TEST_F(LiveServerTest, EveryPathAnswersGetOnlyAndNothingElse) {
    const std::vector<PathCase> cases{
        {"GET / HTTP/1.1", 200, "text/html; charset=utf-8"},
        {"GET /uhr HTTP/1.1", 200, "text/html; charset=utf-8"},
        {"GET /live.js HTTP/1.1", 200, "text/javascript; charset=utf-8"},
        {"GET /live.css HTTP/1.1", 200, "text/css; charset=utf-8"},
        {"GET /protokoll.json HTTP/1.1", 200, "application/json; charset=utf-8"},
        {"GET /protokoll.json?x=1 HTTP/1.1", 200, "application/json; charset=utf-8"},
        {"POST / HTTP/1.1", 405, "text/plain; charset=utf-8"},
        {"PUT /protokoll.json HTTP/1.1", 405, "text/plain; charset=utf-8"},
        {"DELETE /uhr HTTP/1.1", 405, "text/plain; charset=utf-8"},
        {"HEAD / HTTP/1.1", 405, "text/plain; charset=utf-8"},
        {"GET /index.html HTTP/1.1", 404, "text/plain; charset=utf-8"},
        {"GET /../etc/passwd HTTP/1.1", 404, "text/plain; charset=utf-8"},
        {"GET /live HTTP/1.1", 404, "text/plain; charset=utf-8"},
        {"POST /nichts HTTP/1.1", 404, "text/plain; charset=utf-8"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.request);
        RawHttpClient client(port);
        client.send(QByteArray(c.request) + "\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
        const HttpReply reply = client.reply();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("content-type"), c.type);
        EXPECT_EQ(reply.header("cache-control"), "no-store");
        EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
        EXPECT_TRUE(reply.header("content-security-policy").startsWith("default-src 'self'"));
        if (c.status == 200) {
            EXPECT_FALSE(reply.body.isEmpty());
        }
        if (c.status == 405) {
            EXPECT_EQ(reply.header("allow"), "GET");
        }
    }
}

TEST_F(LiveServerTest, TheJsonHoldsTheSnapshotWithOutsideTextsIntact) {
    LiveSnapshot s;
    s.clockRunning = true;
    s.raceStartTick = 400000;
    s.accuracy = 1;
    const std::string hostile = "<script>\"x\"&'\\</script> Zoë Ærø 山田 \t";
    s.rows.push_back(
        {"1", hostile, "1.02,3", "0,0", LiveSnapshot::State::Finished, 62345, {}, {}, {}});
    s.rows.push_back({"-", "7", "", "10,0", LiveSnapshot::State::Running, 490000, {}, {}, {}});
    s.rows.push_back({"", "8", "", "", LiveSnapshot::State::Waiting, 0, {}, {}, {}});
    s.last = LiveSnapshot::Finish{hostile, "1.02,3", {}};
    server->publish(s);

    const HttpReply reply = httpGet(port, "/protokoll.json");
    ASSERT_EQ(reply.status, 200);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(reply.body, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << reply.body.toStdString();
    EXPECT_EQ(json["run"].toString(), server->run());
    EXPECT_EQ(json["seq"].toInt(), 1);
    EXPECT_EQ(json["accuracy"].toInt(), 1);
    EXPECT_EQ(json["clock"].toObject()["running"].toBool(), true);
    EXPECT_EQ(json["clock"].toObject()["ms"].toInt(), 100000);
    EXPECT_EQ(json["last"].toObject()["number"].toString().toStdString(), hostile);
    const QJsonArray rows = json["rows"].toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject()["number"].toString().toStdString(), hostile);
    EXPECT_EQ(rows[0].toObject()["state"].toString(), "finished");
    EXPECT_EQ(rows[0].toObject()["ms"].toInt(), 62345);
    EXPECT_EQ(rows[1].toObject()["state"].toString(), "running");
    EXPECT_EQ(rows[1].toObject()["ms"].toInt(), 10000);
    EXPECT_EQ(rows[2].toObject()["state"].toString(), "waiting");
    EXPECT_TRUE(rows[2].toObject()["ms"].isNull());
    // The running time is taken when the answer is made, not when the snapshot was.
    ticks.advance(2500);
    const QJsonObject later =
        QJsonDocument::fromJson(httpGet(port, "/protokoll.json").body).object();
    EXPECT_EQ(later["clock"].toObject()["ms"].toInt(), 102500);
    EXPECT_EQ(later["rows"].toArray()[1].toObject()["ms"].toInt(), 12500);
}

// With a participant list: every client reads the same riders, categories and heading, the
// outside texts intact, and each row keeps every field it had without one.
TEST_F(LiveServerTest, RidersCategoriesAndTheEventReachTheJsonAndTheWebSocket) {
    const std::string hostile = "<img src=x onerror=alert(1)> Łukasz Żółć";
    LiveSnapshot s = snapshotWith("101", "10,00", 10000);
    s.rows[0].rider = {hostile, "Radclub \"Süd\", e.V.", "Herren", 1, "", 0, 0};
    s.rows.push_back({"",
                      "102",
                      "aufg.",
                      "1,00",
                      LiveSnapshot::State::Status,
                      {},
                      {"Ben", "", "Herren", 0, "aufg.", {}, {}},
                      {},
                      {}});
    s.last->row = s.rows[0];
    s.categories = {"Damen", "Herren"};
    s.eventName = "Kriterium <Süd>";
    s.date = "21.06.2025";
    server->publish(s);

    RecordingWebSocket client(port);
    ASSERT_TRUE(client.waitForMessages(1));
    const HttpReply reply = httpGet(port, "/protokoll.json");
    ASSERT_EQ(reply.status, 200);
    const QJsonObject file = QJsonDocument::fromJson(reply.body).object();
    for (const QJsonObject& json : {file, client.messages[0]}) {
        EXPECT_EQ(json["event"].toString(), QString::fromUtf8("Kriterium <Süd>"));
        EXPECT_EQ(json["date"].toString(), "21.06.2025");
        EXPECT_EQ(json["categories"].toArray(), (QJsonArray{"Damen", "Herren"}));
        const QJsonArray rows = json["rows"].toArray();
        ASSERT_EQ(rows.size(), 2);
        const QJsonObject first = rows[0].toObject();
        EXPECT_EQ(first.keys(),
                  (QStringList{"category", "categoryPlace", "club", "departure", "gapMs", "ms",
                               "name", "number", "overallGapMs", "place", "planned", "split",
                               "state", "status", "time"}));
        EXPECT_EQ(first["name"].toString().toStdString(), hostile);
        EXPECT_EQ(first["club"].toString(), QString::fromUtf8("Radclub \"Süd\", e.V."));
        EXPECT_EQ(first["category"].toString(), "Herren");
        EXPECT_EQ(first["categoryPlace"].toInt(), 1);
        EXPECT_EQ(first["gapMs"].toInt(-1), 0);
        EXPECT_EQ(first["status"].toString(), "");
        EXPECT_EQ(first["ms"].toInt(), 10000);
        const QJsonObject second = rows[1].toObject();
        EXPECT_EQ(second["status"].toString(), "aufg.");
        EXPECT_EQ(second["state"].toString(), "status");
        EXPECT_TRUE(second["gapMs"].isNull());
        EXPECT_TRUE(second["overallGapMs"].isNull());
        EXPECT_EQ(second["categoryPlace"].toInt(-1), 0);
        const QJsonObject last = json["last"].toObject();
        EXPECT_EQ(last["name"].toString().toStdString(), hostile);
        EXPECT_EQ(last["categoryPlace"].toInt(), 1);
        EXPECT_EQ(last["place"].toString(), "1");
    }
}

TEST_F(LiveServerTest, AWebSocketClientGetsTheStateThenEveryChangeOnceInOrder) {
    server->publish(snapshotWith("1", "5,00", 5000));
    RecordingWebSocket first(port);
    ASSERT_TRUE(first.waitForMessages(1));
    EXPECT_EQ(first.messages[0]["seq"].toInt(), 1);
    EXPECT_EQ(first.messages[0]["last"].toObject()["number"].toString(), "1");

    RecordingWebSocket second(port);
    ASSERT_TRUE(second.waitForMessages(1));
    constexpr int kChanges = 40;
    for (int i = 2; i <= kChanges + 1; ++i)
        server->publish(snapshotWith(std::to_string(i), "5,00", 5000));
    ASSERT_TRUE(first.waitForMessages(kChanges + 1));
    ASSERT_TRUE(second.waitForMessages(kChanges + 1));
    processUntil([] { return false; }, 100); // nothing more may come
    for (RecordingWebSocket* client : {&first, &second}) {
        ASSERT_EQ(client->messages.size(), std::size_t(kChanges + 1));
        for (int i = 1; i <= kChanges + 1; ++i) {
            EXPECT_EQ(client->messages[i - 1]["seq"].toInt(), i);
            EXPECT_EQ(client->messages[i - 1]["last"].toObject()["number"].toString(),
                      QString::number(i));
            EXPECT_EQ(client->messages[i - 1]["run"].toString(), server->run());
        }
    }
    EXPECT_EQ(server->webSocketClients(), 2);
}

TEST_F(LiveServerTest, AClientFollowsARestartedServerWithItsNewRun) {
    server->publish(snapshotWith("3", "1,00", 1000));
    RecordingWebSocket client(port);
    ASSERT_TRUE(client.waitForMessages(1));
    const QString oldRun = client.messages[0]["run"].toString();

    server.reset(); // the program ends
    ASSERT_TRUE(client.waitClosed());
    server = std::make_unique<LiveServer>(ticks);
    ASSERT_EQ(server->listenOn(port, QHostAddress::LocalHost), QString());
    server->publish(snapshotWith("4", "2,00", 2000));

    RecordingWebSocket again(port);
    ASSERT_TRUE(again.waitForMessages(1));
    EXPECT_NE(again.messages[0]["run"].toString(), oldRun);
    EXPECT_EQ(again.messages[0]["seq"].toInt(), 1);
    EXPECT_EQ(again.messages[0]["last"].toObject()["number"].toString(), "4");
}

TEST_F(LiveServerTest, AWebSocketOnAnotherPathIsClosed) {
    RecordingWebSocket stray(port, QStringLiteral("/anders"));
    EXPECT_TRUE(stray.waitClosed());
    EXPECT_TRUE(stray.messages.empty());
    EXPECT_EQ(server->webSocketClients(), 0);
    EXPECT_TRUE(settleUntil([&] { return server->openConnections() == 0; }));
}

// A bad visitor, and a good one beside him who must not notice.
constexpr char kJunk[] = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03junk\r\n\r\n";
struct BadInput {
    const char* name;
    QByteArray bytes;
    // The server closes at once (false: at the deadline).
    bool closedAtOnce;
};

TEST_F(LiveServerTest, ABadVisitorIsClosedAndNobodyElseNotices) {
    // Short enough for a quick test, long enough that the good visitors are served well within
    // it on a loaded machine.
    ConnectionLimits limits;
    limits.deadlineMs = 2000;
    start(limits);
    RecordingWebSocket watcher(port);
    ASSERT_TRUE(watcher.waitForMessages(1));

    const std::vector<BadInput> cases{
        {"junk bytes", QByteArray(kJunk, sizeof kJunk - 1), true},
        {"a header line without end",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(100000, 'a'), false},
        {"an oversized header",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(100000, 'a') + "\r\n\r\n", false},
        {"half a request line", "GET /protok", false},
        {"headers without their end", "GET / HTTP/1.1\r\nHost: x\r\n", false},
        {"a body that never comes",
         "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\nab", false},
        {"nothing at all", "", false},
        {"a bad web-socket upgrade",
         "GET /live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
         false},
    };
    int published = 0;
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient bad(port);
        ASSERT_TRUE(bad.connected());
        if (!c.bytes.isEmpty())
            bad.send(c.bytes);
        // Meanwhile the good ones are served.
        server->publish(snapshotWith(std::to_string(++published), "1,00", 1000));
        EXPECT_EQ(httpGet(port, "/protokoll.json").status, 200);
        EXPECT_TRUE(bad.waitClosed(c.closedAtOnce ? 2000 : 2000 + limits.deadlineMs));
        ASSERT_TRUE(watcher.waitForMessages(static_cast<std::size_t>(published) + 1));
        EXPECT_EQ(watcher.messages.back()["seq"].toInt(), published);
    }
    EXPECT_FALSE(watcher.closed);
    EXPECT_TRUE(settleUntil([&] { return server->openConnections() == 1; }))
        << server->openConnections() << " connections still open";
}

TEST_F(LiveServerTest, AKeptAliveConnectionIsClosedWhenIdlePastTheDeadline) {
    ConnectionLimits limits;
    limits.deadlineMs = 2000;
    start(limits);
    RawHttpClient client(port);
    for (int i = 0; i < 3; ++i) {
        client.send("GET /protokoll.json HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(client.reply().status, 200);
    }
    EXPECT_TRUE(client.waitClosed(10000));
}

TEST_F(LiveServerTest, ConnectionsBeyondTheLimitAreRefusedUntilOneCloses) {
    ConnectionLimits limits;
    limits.maxConnections = 4;
    start(limits);
    std::vector<std::unique_ptr<RawHttpClient>> idle;
    for (int i = 0; i < limits.maxConnections; ++i)
        idle.push_back(std::make_unique<RawHttpClient>(port));
    ASSERT_TRUE(settleUntil([&] { return server->openConnections() == limits.maxConnections; }));

    RawHttpClient extra(port);
    EXPECT_TRUE(extra.waitClosed(2000));
    idle.front().reset();
    ASSERT_TRUE(settleUntil([&] { return server->openConnections() < limits.maxConnections; }));
    EXPECT_EQ(httpGet(port, "/protokoll.json").status, 200);
}

// A web-socket client that stops reading: a raw socket with a small receive buffer that does
// the handshake and then reads nothing more.
TEST_F(LiveServerTest, AWebSocketClientThatStopsReadingIsDroppedAndTheOthersGoOn) {
    RecordingWebSocket reader(port);
    ASSERT_TRUE(reader.waitForMessages(1));

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const QByteArray handshake = kWebSocketHandshake;
    ASSERT_EQ(::write(fd, handshake.data(), handshake.size()), handshake.size());
    ASSERT_TRUE(processUntil([&] { return server->webSocketClients() == 2; }));

    // Large snapshots until the stalled client's share overflows.
    LiveSnapshot big;
    for (int i = 0; i < 400; ++i)
        big.rows.push_back({std::to_string(i),
                            std::to_string(i),
                            "1.00,00",
                            "0,00",
                            LiveSnapshot::State::Finished,
                            60000,
                            {},
                            {},
                            {}});
    // The reader keeps up; the stalled client's share fills the kernel's buffers, then the
    // server's own.
    int sent = 0;
    for (; sent < 1000 && server->webSocketClients() == 2; ++sent) {
        server->publish(big);
        ASSERT_TRUE(reader.waitForMessages(static_cast<std::size_t>(sent) + 2));
    }
    EXPECT_EQ(server->webSocketClients(), 1) << "after " << sent << " snapshots";
    EXPECT_FALSE(reader.closed);
    ::close(fd);
    EXPECT_TRUE(settleUntil([&] { return server->openConnections() == 1; }))
        << server->openConnections() << " connections still open";
}

TEST_F(LiveServerTest, AWebSocketPeerThatNoLongerAnswersPingsIsDropped) {
    ConnectionLimits limits;
    limits.pingIntervalMs = 100;
    start(limits);
    RecordingWebSocket answering(port);
    ASSERT_TRUE(answering.waitForMessages(1));
    // The handshake, then silence: no pong ever comes back.
    RawHttpClient silent(port);
    silent.send(kWebSocketHandshake);
    ASSERT_TRUE(processUntil([&] { return server->webSocketClients() == 2; }));
    EXPECT_TRUE(silent.waitClosed(10000));
    EXPECT_EQ(server->webSocketClients(), 1);
    expectStillServed(answering);
}

// A client may send nothing but the answers to the server's pings and its goodbye: anything else
// (a message, a ping of its own that would make the server answer) ends it at once.
struct FrameCase {
    const char* name;
    QByteArray frame;
    bool closes;
};

TEST_F(LiveServerTest, AClientThatSendsAnythingButPongOrCloseIsDropped) {
    RecordingWebSocket watcher(port);
    ASSERT_TRUE(watcher.waitForMessages(1));
    const std::vector<FrameCase> cases{
        {"a text message", clientFrame(Text, "{\"x\":1}"), true},
        {"a binary message", clientFrame(Binary, "\x01\x02"), true},
        {"a ping", clientFrame(Ping, ""), true},
        {"a ping with a payload", clientFrame(Ping, "hallo"), true},
        {"a goodbye", clientFrame(Close, "\x03\xe8"), true},
        {"a pong nobody asked for", clientFrame(Pong, "x"), false},
    };
    int published = 0;
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient peer(port);
        peer.send(kWebSocketHandshake);
        ASSERT_EQ(peer.reply().status, 101);
        ASSERT_TRUE(processUntil([&] { return server->webSocketClients() == 2; }));
        peer.send(c.frame);
        if (c.closes) {
            EXPECT_TRUE(peer.waitClosed(2000));
            EXPECT_TRUE(settleUntil([&] { return server->webSocketClients() == 1; }));
        } else {
            processUntil([] { return false; }, 200);
            EXPECT_FALSE(peer.closed());
            EXPECT_EQ(server->webSocketClients(), 2);
        }
        server->publish(snapshotWith(std::to_string(++published), "1,00", 1000));
        ASSERT_TRUE(watcher.waitForMessages(static_cast<std::size_t>(published) + 1));
    }
    EXPECT_FALSE(watcher.closed);
}

// A client that floods the server with pings and reads nothing would have the answers pile up
// in the server's memory without end.
TEST_F(LiveServerTest, AClientFloodingPingsIsDroppedBeforeTheAnswersPileUp) {
    RecordingWebSocket reader(port);
    ASSERT_TRUE(reader.waitForMessages(1));
    UnreadingPeer flood(port);
    ASSERT_TRUE(flood.connected());
    ASSERT_TRUE(flood.write(kWebSocketHandshake));
    ASSERT_TRUE(processUntil([&] { return server->webSocketClients() == 2; }));

    // Pings with the largest payload a control frame may carry, their answers far more than
    // the bound on unsent bytes and the system's buffers together.
    QByteArray burst;
    for (int i = 0; i < 64; ++i)
        burst += clientFrame(Ping, QByteArray(125, 'p'));
    constexpr qint64 kFloodBytes = 16 * 1024 * 1024;
    qint64 offered = 0;
    QElapsedTimer guard;
    guard.start();
    while (server->webSocketClients() == 2 && offered < kFloodBytes && guard.elapsed() < 10000 &&
           flood.write(burst)) {
        offered += burst.size();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(settleUntil([&] { return server->webSocketClients() == 1; }))
        << "still served after " << offered << " bytes of pings";
    EXPECT_TRUE(settleUntil([&] { return server->openConnections() == 1; }))
        << server->openConnections() << " connections still open";
    expectStillServed(reader);
}

// Pongs the server did not ask for, or that do not carry what its ping did, are no sign of a
// client that reads: they do not keep it.
TEST_F(LiveServerTest, OnlyAnswersToTheServersOwnPingsKeepAClient) {
    ConnectionLimits limits;
    limits.pingIntervalMs = 100;
    start(limits);
    RecordingWebSocket answering(port);
    ASSERT_TRUE(answering.waitForMessages(1));
    UnreadingPeer guesser(port);
    ASSERT_TRUE(guesser.connected());
    ASSERT_TRUE(guesser.write(kWebSocketHandshake));
    ASSERT_TRUE(processUntil([&] { return server->webSocketClients() == 2; }));
    // Every payload a client could guess without reading the pings: none, a count, the time.
    const std::vector<QByteArray> guesses{"", "0", "1", "2", "3", "ping", QByteArray(8, '\0')};
    std::size_t sent = 0;
    QElapsedTimer guard;
    guard.start();
    while (server->webSocketClients() == 2 && guard.elapsed() < 10000) {
        ASSERT_TRUE(guesser.write(clientFrame(Pong, guesses[sent++ % guesses.size()])));
        processUntil([] { return false; }, 20);
    }
    EXPECT_EQ(server->webSocketClients(), 1) << "kept by " << sent << " pongs";
    expectStillServed(answering);
}

// One visitor (one address) gets a few connections at most, web sockets and page loads
// together; beyond them he is closed at once, and the others are served as before.
TEST_F(LiveServerTest, OneAddressHoldsNoMoreThanItsShareOfTheConnections) {
    ConnectionLimits limits;
    limits.maxPerAddress = 3;
    start(limits);
    const QHostAddress other(QStringLiteral("127.0.0.2"));
    RecordingWebSocket socket(port);
    ASSERT_TRUE(socket.waitForMessages(1));
    std::vector<std::unique_ptr<RawHttpClient>> held;
    for (int i = 1; i < limits.maxPerAddress; ++i)
        held.push_back(std::make_unique<RawHttpClient>(port));
    ASSERT_TRUE(settleUntil([&] { return server->openConnections() == limits.maxPerAddress; }));

    RawHttpClient page(port);
    EXPECT_TRUE(page.waitClosed(2000));
    RecordingWebSocket secondSocket(port);
    EXPECT_TRUE(secondSocket.waitClosed(2000));
    EXPECT_TRUE(secondSocket.messages.empty());

    // Another visitor meanwhile, as many connections as he may have.
    std::vector<std::unique_ptr<RawHttpClient>> visitor;
    for (int i = 0; i < limits.maxPerAddress; ++i) {
        visitor.push_back(std::make_unique<RawHttpClient>(port, other));
        visitor.back()->send("GET /protokoll.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(visitor.back()->reply().status, 200);
    }
    expectStillServed(socket);
    for (const auto& h : held)
        EXPECT_FALSE(h->closed());

    // A connection of the first that goes makes room for one more of his.
    held.front().reset();
    ASSERT_TRUE(
        settleUntil([&] { return server->openConnections() == 2 * limits.maxPerAddress - 1; }));
    EXPECT_EQ(httpGet(port, "/protokoll.json").status, 200);
}

// A browser opens a web socket to wherever a page tells it, and names the page's origin: the
// server's own pages name its own host and port (or nothing, from a client that is no browser).
struct OriginCase {
    QByteArray host;
    QByteArray origin;
    bool accepted;
};

TEST_F(LiveServerTest, AWebSocketFromAForeignPageIsRefused) {
    const QByteArray self = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray otherPort = "127.0.0.1:" + QByteArray::number(port + 1);
    const std::vector<OriginCase> cases{
        {self, "", true},
        {self, "http://" + self, true},
        {"Rennen.local", "http://rennen.local", true},
        {"rennen.local", "http://rennen.local:80", true},
        {"[::1]:" + QByteArray::number(port), "http://[::1]:" + QByteArray::number(port), true},
        {self, "http://evil.example", false},
        {self, "http://" + otherPort, false},
        {self, "http://127.0.0.1", false},
        {self, "http://" + self + ".evil.example", false},
        {self, "http://" + self + "@evil.example", false},
        {self, "null", false},
        {self, "file://", false},
        {"rennen.local", "https://rennen.local", false},
        {"rennen.local:8080", "http://rennen.local", false},
    };
    for (const OriginCase& c : cases) {
        SCOPED_TRACE((c.host + " from " + c.origin).toStdString());
        RawHttpClient client(port);
        client.send(handshakeWith(c.host, c.origin));
        const HttpReply reply = client.reply();
        EXPECT_TRUE(reply.header("access-control-allow-origin").isEmpty());
        if (c.accepted) {
            EXPECT_EQ(reply.status, 101);
            EXPECT_TRUE(processUntil([&] { return server->webSocketClients() == 1; }));
            // Gone again, out of the next case's way.
            client.send(clientFrame(Close, "\x03\xe8"));
        } else {
            EXPECT_EQ(reply.status, 403);
            EXPECT_EQ(server->webSocketClients(), 0);
        }
        EXPECT_TRUE(client.waitClosed(2000));
        ASSERT_TRUE(settleUntil([&] { return server->webSocketClients() == 0; }));
    }
}

// An answer to HEAD has no body: a body after it would be taken as the start of the next answer
// on a kept-alive connection.
TEST_F(LiveServerTest, AHeadIsAnsweredWithoutABodyAndTheNextAnswerIsIntact) {
    for (const char* path : {"/", "/protokoll.json", "/nichts"}) {
        SCOPED_TRACE(path);
        RawHttpClient client(port);
        client.send(QByteArray("HEAD ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const HttpReply head = client.reply(5000, RawHttpClient::Request::Head);
        EXPECT_EQ(head.status, QByteArray(path) == "/nichts" ? 404 : 405);
        EXPECT_FALSE(head.closed);
        client.send("GET /protokoll.json HTTP/1.1\r\nHost: x\r\n\r\n");
        const HttpReply next = client.reply();
        EXPECT_EQ(next.status, 200) << next.head.toStdString();
        QJsonParseError error;
        QJsonDocument::fromJson(next.body, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
    }
}

TEST_F(LiveServerTest, StoppingClosesTheListenerAndEveryClient) {
    RecordingWebSocket client(port);
    ASSERT_TRUE(client.waitForMessages(1));
    EXPECT_EQ(server->listenOn(0), QString());
    EXPECT_TRUE(client.waitClosed());
    RawHttpClient late(port);
    EXPECT_FALSE(late.connected());
}

TEST_F(LiveServerTest, APortInUseIsReportedWithItsReason) {
    LiveServer second(ticks);
    const QString reason = second.listenOn(port, QHostAddress::LocalHost);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(second.port(), 0);
}

} // namespace

// The pages' clock: a request carrying the page's own reading is answered at once with it and
// the server's clock in µs, the clock the snapshot's planned starts stand on.
TEST_F(LiveServerTest, AClockRequestIsAnsweredWithItsReadingAndTheServersClock) {
    RecordingWebSocket page(port);
    ASSERT_TRUE(page.waitForMessages(1));
    EXPECT_EQ(page.messages[0]["serverUs"].toInteger(), ticks.nowMicros());
    const struct {
        const char* request;
        double echoed;
        std::int32_t advance;
    } cases[] = {{"{\"sync\":123.25}", 123.25, 0},
                 {"{\"sync\": 0.1 }", 0.1, 1500},
                 {"{\"sync\":98765432.123456}", 98765432.123456, 1},
                 {"{\"sync\":-5}", -5, 2147483},
                 {" {\"sync\":1e3} ", 1000, 0}};
    std::size_t expected = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        ticks.advance(c.advance);
        page.socket().sendTextMessage(QString::fromLatin1(c.request));
        ASSERT_TRUE(page.waitForMessages(++expected));
        const QJsonObject answer = page.messages.back();
        EXPECT_EQ(answer.size(), 2);
        EXPECT_EQ(answer["sync"].toDouble(), c.echoed);
        EXPECT_EQ(answer["us"].toInteger(), ticks.nowMicros());
    }
    processUntil([] { return false; }, 100);
    EXPECT_FALSE(page.closed);
    EXPECT_EQ(page.messages.size(), expected) << "one answer per request, nothing else";
}

// Anything but exactly that request, or more of them than the rate allows, ends the client; the
// others go on.
TEST_F(LiveServerTest, AnythingButAClockRequestWithinItsRateDropsTheClient) {
    RecordingWebSocket watcher(port);
    ASSERT_TRUE(watcher.waitForMessages(1));
    const QByteArray padded = "{\"sync\":1" + QByteArray(60, ' ') + "}";
    const std::vector<QString> bad{"{\"sync\":\"1\"}",
                                   "{\"sync\":1,\"x\":2}",
                                   "{\"sync\":null}",
                                   "{\"sync\":true}",
                                   "{\"Sync\":1}",
                                   "[1]",
                                   "{}",
                                   "sync",
                                   "{\"sync\":1e999}",
                                   "{\"sync\":{}}",
                                   QString::fromLatin1(padded)};
    ASSERT_GT(padded.size(), LiveServer::kMaxSyncRequestBytes);
    for (const QString& request : bad) {
        SCOPED_TRACE(request.toStdString());
        RecordingWebSocket page(port);
        ASSERT_TRUE(page.waitForMessages(1));
        page.socket().sendTextMessage(request);
        EXPECT_TRUE(page.waitClosed(2000));
        EXPECT_EQ(page.messages.size(), 1u) << "no answer";
    }
    EXPECT_TRUE(settleUntil([&] { return server->webSocketClients() == 1; }));

    // A burst as large as the bound is answered; more at once than it refills ends the client.
    const ConnectionLimits limits;
    for (const int extra : {0, 4}) {
        SCOPED_TRACE(extra);
        RecordingWebSocket page(port);
        ASSERT_TRUE(page.waitForMessages(1));
        for (int i = 0; i < limits.syncBurst + extra; ++i)
            page.socket().sendTextMessage(QStringLiteral("{\"sync\":%1}").arg(i));
        if (extra == 0) {
            ASSERT_TRUE(page.waitForMessages(std::size_t(limits.syncBurst) + 1));
            processUntil([] { return false; }, 200);
            EXPECT_FALSE(page.closed);
        } else {
            EXPECT_TRUE(page.waitClosed(2000));
            EXPECT_LT(page.messages.size(), std::size_t(limits.syncBurst + extra) + 1);
        }
    }
    expectStillServed(watcher);
}

// The rate refills: a page that keeps to it (here the bound's pace, sped up) is kept for good.
TEST_F(LiveServerTest, APageKeepingToTheRateOfClockRequestsStays) {
    ConnectionLimits limits;
    limits.syncBurst = 2;
    limits.syncPerSecond = 20;
    start(limits);
    RecordingWebSocket page(port);
    ASSERT_TRUE(page.waitForMessages(1));
    for (int i = 1; i <= 10; ++i) {
        // A little slower than the refill.
        processUntil([] { return false; }, 60);
        page.socket().sendTextMessage(QStringLiteral("{\"sync\":%1}").arg(i));
        ASSERT_TRUE(page.waitForMessages(std::size_t(i) + 1)) << "request " << i;
        EXPECT_EQ(page.messages.back()["sync"].toInt(), i);
    }
    EXPECT_FALSE(page.closed);
}

// The clock probe of the benchmark: the program's server never sends one, and no visitor can
// make it take an answer, whatever he sends.
TEST_F(LiveServerTest, TheClockProbeIsOffUnlessEnabledAndNoVisitorCanAnswerOne) {
    RecordingWebSocket watcher(port);
    ASSERT_TRUE(watcher.waitForMessages(1));
    EXPECT_EQ(server->probeClocks(), 0);
    const QString answer = QStringLiteral("{\"probe\":1,\"est\":5,\"unc\":0.1}");
    {
        RecordingWebSocket visitor(port);
        ASSERT_TRUE(visitor.waitForMessages(1));
        visitor.socket().sendTextMessage(answer);
        EXPECT_TRUE(visitor.waitClosed(2000)) << "an answer while probes are off";
    }
    processUntil([] { return false; }, 100);
    EXPECT_EQ(watcher.messages.size(), 1u) << "no probe went out";

    // Enabled: an answer to a probe the client was never sent still ends it.
    int heard = 0;
    server->enableClockProbes([&](const LiveServer::ProbeAnswer&) { ++heard; });
    for (const QString& unasked : {answer, QStringLiteral("{\"probe\":0,\"est\":5,\"unc\":0.1}")}) {
        SCOPED_TRACE(unasked.toStdString());
        RecordingWebSocket visitor(port);
        ASSERT_TRUE(visitor.waitForMessages(1));
        visitor.socket().sendTextMessage(unasked);
        EXPECT_TRUE(visitor.waitClosed(2000));
    }
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(watcher.closed);
}

// Enabled, each client gets a probe; the one answer to it reaches the handler with the server's
// clock as the probe went out and as the answer came, and clock requests go on meanwhile. Any
// other answer drops the client unheard: a wrong number, a field too many or too few, a value
// that is no finite number, a negative uncertainty, an answer too long, a second answer.
TEST_F(LiveServerTest, AClockProbesAnswerIsHeardOnceWithTheServersClockAroundIt) {
    std::vector<LiveServer::ProbeAnswer> heard;
    server->enableClockProbes([&](const LiveServer::ProbeAnswer& a) { heard.push_back(a); });
    RecordingWebSocket page(port);
    RecordingWebSocket other(port);
    ASSERT_TRUE(page.waitForMessages(1));
    ASSERT_TRUE(other.waitForMessages(1));
    const std::int64_t sentUs = ticks.nowMicros();
    ASSERT_EQ(server->probeClocks(), 2);
    ASSERT_TRUE(page.waitForMessages(2));
    ASSERT_TRUE(other.waitForMessages(2));
    const QJsonObject probe = page.messages.back();
    ASSERT_EQ(probe.size(), 1);
    const qint64 n = probe["probe"].toInteger();
    EXPECT_NE(n, other.messages.back()["probe"].toInteger()) << "each probe its own number";

    page.socket().sendTextMessage(QStringLiteral("{\"sync\":7}"));
    ASSERT_TRUE(page.waitForMessages(3));
    EXPECT_EQ(page.messages.back()["sync"].toInt(), 7);
    ticks.advance(3);
    page.socket().sendTextMessage(
        QStringLiteral("{\"probe\":%1,\"est\":123456789.125,\"unc\":0.375}").arg(n));
    ASSERT_TRUE(processUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].sentUs, sentUs);
    EXPECT_EQ(heard[0].receivedUs, sentUs + 3000);
    EXPECT_EQ(heard[0].estimateMs, 123456789.125);
    EXPECT_EQ(heard[0].uncertaintyMs, 0.375);
    processUntil([] { return false; }, 100);
    EXPECT_FALSE(page.closed);
    EXPECT_FALSE(other.closed) << "a probe left unanswered drops nobody";

    const QString padded =
        QStringLiteral("{\"probe\":%1,\"est\":1,\"unc\":0") + QString(120, QLatin1Char(' ')) + "}";
    ASSERT_GT(padded.size(), LiveServer::kMaxProbeAnswerBytes);
    const std::vector<QString> bad{
        QStringLiteral("{\"probe\":%1,\"est\":1,\"unc\":0,\"x\":1}"),
        QStringLiteral("{\"probe\":%1,\"est\":1}"),
        QStringLiteral("{\"probe\":%1,\"est\":\"1\",\"unc\":0}"),
        QStringLiteral("{\"probe\":%1,\"est\":1e999,\"unc\":0}"),
        QStringLiteral("{\"probe\":%1,\"est\":1,\"unc\":-0.5}"),
        QStringLiteral("{\"probe\":%1,\"est\":1,\"unc\":null}"),
        QStringLiteral("{\"probe\":\"%1\",\"est\":1,\"unc\":0}"),
        padded,
        // The number of another probe.
        QStringLiteral("{\"probe\":1%1,\"est\":1,\"unc\":0}"),
    };
    for (const QString& answer : bad) {
        SCOPED_TRACE(answer.toStdString());
        RecordingWebSocket visitor(port);
        ASSERT_TRUE(visitor.waitForMessages(1));
        ASSERT_GE(server->probeClocks(), 1);
        ASSERT_TRUE(visitor.waitForMessages(2));
        visitor.socket().sendTextMessage(answer.arg(visitor.messages.back()["probe"].toInteger()));
        EXPECT_TRUE(visitor.waitClosed(2000));
    }
    // Answered twice: the second has no probe to answer.
    RecordingWebSocket twice(port);
    ASSERT_TRUE(twice.waitForMessages(1));
    ASSERT_GE(server->probeClocks(), 1);
    ASSERT_TRUE(twice.waitForMessages(2));
    const QString again = QStringLiteral("{\"probe\":%1,\"est\":1,\"unc\":0}")
                              .arg(twice.messages.back()["probe"].toInteger());
    twice.socket().sendTextMessage(again);
    ASSERT_TRUE(processUntil([&] { return heard.size() == 2; }));
    twice.socket().sendTextMessage(again);
    EXPECT_TRUE(twice.waitClosed(2000));
    processUntil([] { return false; }, 100);
    EXPECT_EQ(heard.size(), 2u);
}
