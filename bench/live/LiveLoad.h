#pragma once

// A crowd of browsers on the live-results server, all on loopback: web-socket clients on /live
// that note when each message arrived and its "seq", and page loads at a fixed rate (GET / and
// /protokoll.json with "Connection: close", read to the end). Everything runs on a thread of its
// own; the load ends by itself at its time limit, and every wait here is bounded.

#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

struct LiveLoadOptions {
    // A literal loopback address or "localhost"; any other host is refused.
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    int clients = 200;
    double pagesPerSecond = 50;
    // The load ends by itself this long after start(), whatever its caller does.
    std::chrono::milliseconds limit{std::chrono::seconds(60)};
    // Keeps the texts of client 0's messages, to tell which message a command made.
    bool keepFirstClientTexts = false;
};

struct LiveArrival {
    std::chrono::steady_clock::time_point at;
    std::int64_t seq = 0;
};

struct LiveClientRecord {
    std::vector<LiveArrival> arrivals; // in the order they came
    bool connected = false;            // the handshake completed
    bool closedEarly = false;          // the server closed it before the load ended
    int badMessages = 0;               // no seq in it, or another run's
    QString error;
};

struct LiveSeqTally {
    std::int64_t lost = 0;
    std::int64_t duplicated = 0;
    bool operator==(const LiveSeqTally&) const = default;
};
// What one client missed and what it got again or out of order, from the seqs it received and
// the last seq published (a client that stopped short of it missed the rest).
LiveSeqTally tallySeqs(const std::vector<LiveArrival>& arrivals, std::int64_t lastPublished);

struct LiveLoadResult {
    std::vector<LiveClientRecord> clients;
    QStringList firstClientTexts;
    int pagesDone = 0;
    int pagesFailed = 0;
    int pagesSkipped = 0; // due while too many were still open
    // Of the failed: those that failed after the server had closed a web socket (it went away).
    int pagesFailedAfterClose = 0;
    QStringList pageFailures; // why, the first few
    bool timedOut = false;    // the time limit ended it
    bool joined = true;       // false: the thread did not end in time and nothing was handed over
};

// What a finished load adds up to, beside its page loads; lastPublished as for tallySeqs.
struct LiveLoadSummary {
    int clients = 0;
    int connected = 0;
    int closedEarly = 0;
    std::int64_t messages = 0;
    std::int64_t lost = 0;
    std::int64_t duplicated = 0;
    std::int64_t badMessages = 0;
    QString firstError; // of a client that did not connect
};
LiveLoadSummary summarize(const LiveLoadResult& result, std::int64_t lastPublished);
// The highest seq any client received.
std::int64_t highestSeqOf(const LiveLoadResult& result);
// Prints the summary and the page loads, one figure a line; true when nothing was lost,
// duplicated, refused or failed.
bool printSummary(const LiveLoadSummary& summary, const LiveLoadResult& result);
// The value at fraction q (0..1) of the values in order, -1 when there are none.
double quantile(std::vector<double> values, double q);

class LiveLoad {
public:
    explicit LiveLoad(LiveLoadOptions options);
    ~LiveLoad();
    LiveLoad(const LiveLoad&) = delete;
    LiveLoad& operator=(const LiveLoad&) = delete;

    // Starts the thread: the clients connect, the page loads begin. False with the reason for a
    // host that is not loopback.
    bool start(QString* why = nullptr);
    // Until every client has connected or failed; true when all connected.
    bool waitConnected(std::chrono::milliseconds timeout);
    // Until every connected client that is still open has received seq or a later one.
    bool waitForSeq(std::int64_t seq, std::chrono::milliseconds timeout);
    int connectedClients() const;
    std::int64_t highestSeq() const;
    // Stops the clients and the page loads and hands over what was recorded. Bounded.
    LiveLoadResult finish();

private:
    class Worker;
    class Thread : public QThread {
    public:
        explicit Thread(LiveLoad& load) : load_(load) {}

    protected:
        void run() override;

    private:
        LiveLoad& load_;
    };
    friend class Worker;

    LiveLoadOptions options_;
    Thread thread_{*this};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Under mutex_: the worker (while its thread runs), the clients' state, the result.
    Worker* worker_ = nullptr;
    bool stopRequested_ = false;
    int settled_ = 0; // connected or failed
    int connected_ = 0;
    std::vector<std::int64_t> lastSeq_;
    std::vector<bool> open_;
    LiveLoadResult result_;
    bool handedOver_ = false;
};
