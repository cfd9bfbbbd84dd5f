// The loopback crowd on a running live-results server, as a program of its own: web-socket
// clients on /live and page loads at a fixed rate, for a given time. Prints one figure a line:
// what the clients got (lost and duplicated must be 0), how far apart the first and the last
// client received the same message, and the page loads done and failed.
//   bench_live_load --port P [--host 127.0.0.1] [--clients 200] [--pages-per-second 50]
//                   [--seconds 30]
// Prints "ready: N of M web-socket clients connected" as soon as they are, so that a script can go
// on; INT or TERM ends it early, with its figures.
//   bench_live_load --self-check
// runs the load against a stand-in server of its own with a known gap, a duplicate and a
// message without seq, and fails unless the figures show exactly those.
#include "live/LiveLoad.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QWebSocket>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;

// INT or TERM ends the load early; it still prints what it got.
volatile std::sig_atomic_t stopSignalled = 0;

// How far apart in time the clients received each seq: last receipt minus first, in ms.
std::vector<double> fanOutSpreads(const LiveLoadResult& result) {
    std::map<std::int64_t, std::pair<std::chrono::steady_clock::time_point,
                                     std::chrono::steady_clock::time_point>>
        bySeq;
    for (const LiveClientRecord& c : result.clients)
        for (const LiveArrival& a : c.arrivals) {
            auto [it, fresh] = bySeq.try_emplace(a.seq, a.at, a.at);
            if (!fresh) {
                it->second.first = std::min(it->second.first, a.at);
                it->second.second = std::max(it->second.second, a.at);
            }
        }
    std::vector<double> spreads;
    for (const auto& [seq, span] : bySeq)
        spreads.push_back(
            std::chrono::duration<double, std::milli>(span.second - span.first).count());
    return spreads;
}

int runLoad(const LiveLoadOptions& options, int seconds) {
    LiveLoad load(options);
    QString why;
    if (!load.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    const auto begun = std::chrono::steady_clock::now();
    load.waitConnected(15s);
    std::printf("ready: %d of %d web-socket clients connected\n", load.connectedClients(),
                options.clients);
    std::fflush(stdout);
    const auto until = begun + std::chrono::seconds(seconds);
    while (!stopSignalled && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    const auto ran = std::chrono::steady_clock::now() - begun;
    const LiveLoadResult result = load.finish();
    const std::vector<double> spreads = fanOutSpreads(result);
    std::printf("-- after %.1f s%s\n", std::chrono::duration<double>(ran).count(),
                stopSignalled ? " (ended by a signal)" : "");
    const bool ok = printSummary(summarize(result, highestSeqOf(result)), result);
    std::printf("messages published meanwhile (seqs seen): %zu\n", spreads.size());
    std::printf("first to last client, same message: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                quantile(spreads, 0.5), quantile(spreads, 0.99), quantile(spreads, 1.0));
    return ok ? 0 : 1;
}

// A stand-in live server on a thread of its own: / and /protokoll.json, and the current
// snapshot to every web socket on connect and on each publish.
class StandIn : public QThread {
public:
    ~StandIn() override {
        quit();
        wait();
    }
    // The port once it listens, 0 when it could not.
    quint16 waitListening() {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, 5s, [this] { return started_; });
        return port_;
    }
    // Sends text to every client and makes it the current snapshot.
    void publish(QByteArray text) {
        std::lock_guard lock(mutex_);
        QMetaObject::invokeMethod(
            context_, [this, text = std::move(text)] { send(text); }, Qt::QueuedConnection);
    }
    static QByteArray snapshot(std::int64_t seq) {
        return R"({"clock":{"ms":0,"running":false},"last":null,"rows":[],"run":"standin","seq":)" +
               QByteArray::number(static_cast<qlonglong>(seq)) + "}";
    }

protected:
    void run() override {
        QHttpServer server;
        QObject context;
        current_ = snapshot(1);
        server.route("/", [] {
            return QHttpServerResponse("text/html", "<!doctype html><title>Live</title>");
        });
        server.route("/protokoll.json",
                     [this] { return QHttpServerResponse("application/json", current_); });
        // The upgrade is only taken on a path a route handles; it answers nothing itself.
        server.route("/live", [](QHttpServerResponder&&) {});
        QObject::connect(&server, &QHttpServer::newWebSocketConnection, &context, [&] {
            while (server.hasPendingWebSocketConnections()) {
                clients_.push_back(server.nextPendingWebSocketConnection());
                clients_.back()->sendTextMessage(QString::fromUtf8(current_));
            }
        });
        {
            std::lock_guard lock(mutex_);
            port_ = server.listen(QHostAddress::LocalHost, 0);
            context_ = &context;
            started_ = true;
        }
        ready_.notify_all();
        exec();
        clients_.clear();
    }

private:
    void send(const QByteArray& text) {
        if (text.contains("\"seq\""))
            current_ = text;
        for (auto& c : clients_)
            c->sendTextMessage(QString::fromUtf8(text));
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    quint16 port_ = 0;
    QObject* context_ = nullptr;
    QByteArray current_;
    std::vector<std::unique_ptr<QWebSocket>> clients_;
};

int selfCheck() {
    int failures = 0;
    const auto check = [&](bool ok, const std::string& what) {
        if (!ok) {
            std::printf("FAILED: %s\n", what.c_str());
            ++failures;
        }
    };
    for (const char* host : {"192.0.2.1", "example.org", "::ffff:10.0.0.1"}) {
        LiveLoadOptions far;
        far.host = QString::fromLatin1(host);
        far.port = 80;
        check(!LiveLoad(far).start(), std::string("a load on ") + host + " is refused");
    }

    StandIn standIn;
    standIn.start();
    LiveLoadOptions options;
    options.port = standIn.waitListening();
    options.clients = 20;
    options.pagesPerSecond = 20;
    options.limit = 20s;
    options.keepFirstClientTexts = true;
    LiveLoad load(options);
    check(options.port != 0 && load.start(), "the stand-in listens and the load starts");
    check(load.waitConnected(10s), "all clients connect");
    // seq 1 came on connect; 15 is never sent, 20 twice, and one message has no seq.
    for (std::int64_t seq = 2; seq <= 30; ++seq) {
        if (seq == 15)
            continue;
        standIn.publish(StandIn::snapshot(seq));
        if (seq == 20) {
            standIn.publish(StandIn::snapshot(seq));
            standIn.publish(R"({"run":"standin"})");
        }
        std::this_thread::sleep_for(5ms);
    }
    check(load.waitForSeq(30, 5s), "every client reaches seq 30");
    std::this_thread::sleep_for(1s); // page loads at 20 a second
    const LiveLoadResult r = load.finish();

    check(r.clients.size() == 20, "a record per client");
    for (std::size_t i = 0; i < r.clients.size(); ++i) {
        const LiveClientRecord& c = r.clients[i];
        const std::string who = "client " + std::to_string(i);
        check(c.connected && !c.closedEarly, who + " stays connected");
        check(c.badMessages == 1, who + " counts the message without seq");
        check(tallySeqs(c.arrivals, 30) == LiveSeqTally{1, 1},
              who + " misses seq 15 and gets seq 20 twice");
        check(tallySeqs(c.arrivals, 32).lost == 3, who + " misses what came after its last");
    }
    check(!r.clients.empty() &&
              r.firstClientTexts.size() == static_cast<qsizetype>(r.clients[0].arrivals.size() + 1),
          "client 0's texts are kept");
    check(r.pagesDone >= 10 && r.pagesFailed == 0, "page loads at the rate, none failed (" +
                                                       std::to_string(r.pagesDone) + " done, " +
                                                       std::to_string(r.pagesFailed) + " failed)");
    check(!r.timedOut && r.joined, "the load ends when asked");
    std::printf("%s\n", failures == 0 ? "self-check passed" : "self-check failed");
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LiveLoadOptions options;
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--self-check")
            return selfCheck();
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s wants a value\n", option.c_str());
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--host")
            options.host = QString::fromLocal8Bit(value);
        else if (option == "--port")
            options.port = static_cast<quint16>(std::stoi(value));
        else if (option == "--clients")
            options.clients = std::stoi(value);
        else if (option == "--pages-per-second")
            options.pagesPerSecond = std::stod(value);
        else if (option == "--seconds")
            seconds = std::max(1, std::stoi(value));
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    options.limit = std::chrono::seconds(seconds + 20);
    std::signal(SIGINT, [](int) { stopSignalled = 1; });
    std::signal(SIGTERM, [](int) { stopSignalled = 1; });
    return runLoad(options, seconds);
}
