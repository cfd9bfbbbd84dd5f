/*
 * Opens web sockets and page loads from one worker thread against a loopback server, records what
 * each client received, and turns the records into loss, duplicate and timing figures. The Worker
 * lives on the stack of Thread::run() and does its socket work in that thread's event loop;
 * callers reach it through state under mutex_ and one queued call. Its handlers update the
 * counters that waitConnected() and waitForSeq() sleep on, while the detailed records stay private
 * to the worker until end() moves them into result_. finish() requests that end, joins the thread
 * and takes the result, which summarize() and printSummary() then evaluate.
 */
#include "live/LiveLoad.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace {
constexpr int kConnectBatch = 20; // clients opened per step, so the backlog never overflows
constexpr int kConnectStepMs = 50;
constexpr int kMaxPagesOpen = 40; // 200 web sockets and these stay under 256 connections
// The failure texts spell these two limits out as 5 s and 10 s, and printSummary() spells out the
// 40, so the words have to change with the numbers.
constexpr qint64 kPageTimeoutMs = 5000;
constexpr qint64 kConnectTimeoutMs = 10000;

// Nothing is resolved here: apart from the exact word "localhost", a host name fails to parse as
// an address, comes out null and is refused like a remote address.
std::optional<QHostAddress> loopbackAddress(const QString& host) {
    if (host == QLatin1String("localhost"))
        return QHostAddress(QHostAddress::LocalHost);
    const QHostAddress address(host);
    if (address.isNull() || !address.isLoopback())
        return std::nullopt;
    return address;
}

// The integer after "key": at the object's top level (the bench's texts hold no such key
// inside a string); nullopt when there is none.
std::optional<std::int64_t> numberAfter(const QString& text, QLatin1String key) {
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    // The key carries its own quotes and colon, so the value starts right after it: for "seq": 42}
    // the loop skips the space and reads 42.
    qsizetype i = at + key.size();
    while (i < text.size() && text[i] == u' ')
        ++i;
    std::int64_t value = 0;
    const qsizetype first = i;
    for (; i < text.size() && text[i].isDigit(); ++i)
        value = value * 10 + text[i].digitValue();
    // No digit at this place, as with null, a quoted value or a minus sign, counts as no number.
    if (i == first)
        return std::nullopt;
    return value;
}

QString stringAfter(const QString& text, QLatin1String key) {
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    // The value runs to the next quote, without regard to escapes; a missing opening or closing
    // quote gives an empty string, which message() treats as no run.
    const qsizetype open = text.indexOf(u'"', at + key.size());
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'"', open + 1);
    return close < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

// An answer so far: whole (status 200 and as many body bytes as its Content-Length says, or a
// chunked body that ended), not yet whole, or bad. Without a length only the close ends it.
enum class Answer { Whole, Partial, UntilClose, Bad };
// Called again on the whole answer each time bytes arrive, so it keeps no state between calls.
Answer judge(const QByteArray& answer) {
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    // The status prefix is 12 bytes long. Below that nothing can be decided yet; from there on a
    // wrong status is bad at once, without waiting for the end of the head.
    if (headEnd < 0)
        return answer.size() < 12 || answer.startsWith("HTTP/1.1 200") ||
                       answer.startsWith("HTTP/1.0 200")
                   ? Answer::Partial
                   : Answer::Bad;
    if (!answer.startsWith("HTTP/1.1 200") && !answer.startsWith("HTTP/1.0 200"))
        return Answer::Bad;
    // The 4 is the blank line's "\r\n\r\n", which belongs to neither head nor body.
    const qsizetype bodySize = answer.size() - headEnd - 4;
    for (const QByteArray& line : answer.left(headEnd).split('\n')) {
        const QByteArray l = line.trimmed().toLower();
        if (l.startsWith("content-length:")) {
            // 15 is the length of "content-length:". More body than announced is bad, not whole:
            // with a length of 10, 9 bytes are partial, 10 whole and 11 bad.
            const qint64 length = l.mid(15).trimmed().toLongLong();
            return bodySize == length  ? Answer::Whole
                   : bodySize < length ? Answer::Partial
                                       : Answer::Bad;
        }
        if (l.startsWith("transfer-encoding:") && l.contains("chunked"))
            return answer.endsWith("0\r\n\r\n") ? Answer::Whole : Answer::Partial;
    }
    return Answer::UntilClose;
}
} // namespace

// Seqs 1, 2, 4, 4, 3 with 6 published last give lost 3 (the 3 skipped at first, then 5 and 6) and
// duplicated 2 (the second 4 and the late 3). A late message therefore counts in both figures.
LiveSeqTally tallySeqs(const std::vector<LiveArrival>& arrivals, std::int64_t lastPublished) {
    LiveSeqTally t;
    if (arrivals.empty())
        return t;
    // The first seq received is the baseline: a client that joins at seq 7 has not missed 1 to 6.
    std::int64_t highest = arrivals.front().seq;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        const std::int64_t seq = arrivals[i].seq;
        if (seq <= highest) {
            ++t.duplicated;
            continue;
        }
        t.lost += seq - highest - 1;
        highest = seq;
    }
    // The max keeps the figure from shrinking when the client got further than lastPublished.
    t.lost += std::max<std::int64_t>(0, lastPublished - highest);
    return t;
}

LiveLoadSummary summarize(const LiveLoadResult& result, std::int64_t lastPublished) {
    LiveLoadSummary s;
    s.clients = static_cast<int>(result.clients.size());
    for (const LiveClientRecord& c : result.clients) {
        // A client that never connected adds its error at most; its missing messages do not count
        // as lost, and the verdict catches it by connected differing from clients.
        if (!c.connected) {
            if (s.firstError.isEmpty())
                s.firstError = c.error;
            continue;
        }
        ++s.connected;
        s.closedEarly += c.closedEarly ? 1 : 0;
        s.messages += static_cast<std::int64_t>(c.arrivals.size());
        s.badMessages += c.badMessages;
        const LiveSeqTally t = tallySeqs(c.arrivals, lastPublished);
        s.lost += t.lost;
        s.duplicated += t.duplicated;
    }
    return s;
}

// Gives 0 when nothing arrived. Used as lastPublished, it measures clients against each other: a
// last message that reached none of them leaves no trace in the figures.
std::int64_t highestSeqOf(const LiveLoadResult& result) {
    std::int64_t highest = 0;
    for (const LiveClientRecord& c : result.clients)
        for (const LiveArrival& a : c.arrivals)
            highest = std::max(highest, a.seq);
    return highest;
}

bool printSummary(const LiveLoadSummary& s, const LiveLoadResult& r) {
    std::printf("web-socket clients connected: %d of %d\n", s.connected, s.clients);
    if (!s.firstError.isEmpty())
        std::printf("first client that failed to connect: %s\n", qPrintable(s.firstError));
    std::printf("clients closed by the server: %d\n", s.closedEarly);
    std::printf("messages received: %lld\n", static_cast<long long>(s.messages));
    std::printf("messages lost: %lld\n", static_cast<long long>(s.lost));
    std::printf("messages duplicated: %lld\n", static_cast<long long>(s.duplicated));
    std::printf("messages without seq or of another run: %lld\n",
                static_cast<long long>(s.badMessages));
    std::printf("page loads done: %d\n", r.pagesDone);
    std::printf("page loads failed: %d\n", r.pagesFailed);
    if (r.pagesFailed > 0)
        std::printf("page loads failed after the server closed a web socket: %d (first: %s)\n",
                    r.pagesFailedAfterClose, qPrintable(r.pageFailures.join(QStringLiteral("; "))));
    std::printf("page loads skipped (40 still open): %d\n", r.pagesSkipped);
    if (r.timedOut)
        std::printf("the load's time limit ended it\n");
    if (!r.joined)
        std::printf("the load's thread did not end\n");
    // Skipped page loads and the time limit are printed but do not make the run fail.
    return s.connected == s.clients && s.closedEarly == 0 && s.lost == 0 && s.duplicated == 0 &&
           s.badMessages == 0 && r.pagesFailed == 0 && r.joined;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // The index is cut down, not rounded or interpolated: of 10 values, q 0.5 gives 4.5 and so the
    // fifth, q 0.99 gives 8.91 and so the ninth, q 1 the last.
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// Created, run and destroyed on the load's thread, so its own members need no lock; whatever the
// callers' waits look at is written under load_.mutex_.
class LiveLoad::Worker : public QObject {
public:
    Worker(LiveLoad& load, QHostAddress host)
        : load_(load), options_(load.options_), host_(std::move(host)),
          records_(static_cast<std::size_t>(options_.clients)) {}

    ~Worker() override {
        // The page sockets have no parent and the map holds bare pointers. After end() the map is
        // empty, so this matters for a loop that ended without it.
        for (auto& [socket, page] : pages_)
            delete socket;
    }

    void begin() {
        since_.start();
        url_.setScheme(QStringLiteral("ws"));
        url_.setHost(host_.toString());
        url_.setPort(options_.port);
        url_.setPath(QStringLiteral("/live"));
        QObject::connect(&connectStep_, &QTimer::timeout, this, [this] { connectSome(); });
        // Started before the first batch is opened, since connectSome() stops this timer once all
        // clients are opened. 200 clients take 10 batches, the first at once and the last about
        // 450 ms later.
        connectStep_.start(kConnectStepMs);
        connectSome();
        if (options_.pagesPerSecond > 0) {
            pageStep_.setTimerType(Qt::PreciseTimer);
            QObject::connect(&pageStep_, &QTimer::timeout, this, [this] { pageStep(); });
            // The tick does not set the rate: pageStep() works out from the elapsed time how many
            // loads are due, so a late tick catches up.
            pageStep_.start(10);
        }
        QTimer::singleShot(options_.limit, this, [this] { end(true); });
    }

    // Closes everything and hands the records over; the thread's loop ends.
    void end(bool timedOut) {
        // Both the time limit and finish() can ask for the end; a second pass would overwrite the
        // result with the emptied records.
        if (ended_)
            return;
        ended_ = true;
        connectStep_.stop();
        pageStep_.stop();
        for (auto& socket : sockets_)
            if (socket) {
                // Disconnected first, because abort() can emit disconnected, and its handler would
                // note the load's own close as one by the server.
                socket->disconnect(this);
                socket->abort();
            }
        // Destroying the sockets also cancels their pending handshake timers, which have the
        // socket as context and would otherwise touch the moved records.
        sockets_.clear();
        for (auto& [socket, page] : pages_) {
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
        pages_.clear();
        {
            std::lock_guard lock(load_.mutex_);
            LiveLoadResult& r = load_.result_;
            r.clients = std::move(records_);
            r.firstClientTexts = std::move(firstTexts_);
            r.pagesDone = pagesDone_;
            r.pagesFailed = pagesFailed_;
            r.pagesSkipped = pagesSkipped_;
            r.pagesFailedAfterClose = pagesFailedAfterClose_;
            r.pageFailures = std::move(pageFailures_);
            r.timedOut = timedOut;
            // Set in the same locked block as the result, so whoever sees it also sees the
            // complete figures.
            load_.handedOver_ = true;
        }
        load_.changed_.notify_all();
        // Comes last: it makes exec() return in Thread::run(), after which the worker is
        // destroyed.
        QThread::currentThread()->quit();
    }

private:
    struct Page {
        QByteArray answer;
        qint64 openedAt = 0;
        bool settled = false;
    };

    void connectSome() {
        const int total = options_.clients;
        // opened_ is the number of the next client and carries on across the steps.
        for (int n = 0; n < kConnectBatch && opened_ < total; ++n, ++opened_)
            open(opened_);
        if (opened_ >= total)
            connectStep_.stop();
    }

    void open(int i) {
        auto socket = std::make_unique<QWebSocket>();
        QWebSocket* s = socket.get();
        QObject::connect(s, &QWebSocket::connected, this, [this, i] { settle(i, true, {}); });
        QObject::connect(s, &QWebSocket::textMessageReceived, this,
                         [this, i](const QString& text) { message(i, text); });
        QObject::connect(s, &QWebSocket::disconnected, this, [this, i, s] {
            LiveClientRecord& r = record(i);
            // A close before the handshake completed is a failed connect; a later one is the
            // server's doing, because end() cuts the signals before it closes anything.
            if (!r.connected) {
                settle(i, false, s->errorString());
                return;
            }
            r.closedEarly = true;
            serverClosed_ = true;
            std::lock_guard lock(load_.mutex_);
            // Takes the client out of waitForSeq(), which would otherwise wait for messages that
            // can no longer come.
            load_.open_[static_cast<std::size_t>(i)] = false;
            load_.changed_.notify_all();
        });
        QObject::connect(
            s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, i, s](QAbstractSocket::SocketError) { settle(i, false, s->errorString()); });
        // A handshake that never ends counts as failed.
        QTimer::singleShot(kConnectTimeoutMs, s, [this, i] {
            settle(i, false, QStringLiteral("no handshake within 10 s"));
        });
        s->open(url_);
        sockets_.push_back(std::move(socket));
    }

    LiveClientRecord& record(int i) { return records_[static_cast<std::size_t>(i)]; }

    // Connected, closed, error and timeout can all report for the same client. The first one
    // decides and the rest return here, so settled_ grows by one per client at most.
    void settle(int i, bool ok, const QString& error) {
        LiveClientRecord& r = record(i);
        if (r.connected || !r.error.isEmpty())
            return;
        r.connected = ok;
        // The error text doubles as the mark for a settled failure, so it must not stay empty.
        r.error = ok ? QString() : (error.isEmpty() ? QStringLiteral("failed") : error);
        std::lock_guard lock(load_.mutex_);
        ++load_.settled_;
        if (ok) {
            ++load_.connected_;
            load_.open_[static_cast<std::size_t>(i)] = true;
        }
        load_.changed_.notify_all();
    }

    void message(int i, const QString& text) {
        // Taken before parsing and locking, so that the load's own work does not count into the
        // arrival time.
        const auto at = std::chrono::steady_clock::now();
        LiveClientRecord& r = record(i);
        // Kept before the checks below, so bad messages are among the texts too, and their
        // positions need not match those in arrivals.
        if (i == 0 && options_.keepFirstClientTexts)
            firstTexts_.push_back(text);
        const std::optional<std::int64_t> seq = numberAfter(text, QLatin1String("\"seq\":"));
        const QString run = stringAfter(text, QLatin1String("\"run\":"));
        if (!seq || run.isEmpty() || (!run_.isEmpty() && run != run_)) {
            ++r.badMessages;
            return;
        }
        // The first good message of any client fixes the run for all of them; a server restarted
        // under another run then shows up as bad messages.
        if (run_.isEmpty())
            run_ = run;
        r.arrivals.push_back({at, *seq});
        std::lock_guard lock(load_.mutex_);
        std::int64_t& last = load_.lastSeq_[static_cast<std::size_t>(i)];
        // A late, lower seq must not take back what waitForSeq() has already counted as reached.
        last = std::max(last, *seq);
        load_.changed_.notify_all();
    }

    // Issues the page loads due by now at the fixed rate; those beyond the open limit are
    // skipped, not postponed, so the rate stays what was asked for.
    void pageStep() {
        const qint64 now = since_.elapsed();
        for (auto it = pages_.begin(); it != pages_.end();) {
            if (!it->second.settled && now - it->second.openedAt > kPageTimeoutMs) {
                // Expired loads go first, so their places are free for the loads that are due now.
                pageFailed(QStringLiteral("no whole answer within 5 s"));
                it->first->disconnect(this);
                it->first->abort();
                it->first->deleteLater();
                it = pages_.erase(it);
            } else {
                ++it;
            }
        }
        // At 50 a second, 1010 ms give 50.5, cut down to 50 loads due since the start.
        const auto due =
            static_cast<qint64>(static_cast<double>(now) * options_.pagesPerSecond / 1000.0);
        while (pagesIssued_ < due) {
            // Counts skipped loads as well, which is what keeps them from being made up for later.
            // Odd numbers fetch /protokoll.json, even ones /.
            ++pagesIssued_;
            if (static_cast<int>(pages_.size()) >= kMaxPagesOpen) {
                ++pagesSkipped_;
                continue;
            }
            openPage(pagesIssued_ % 2 == 0 ? "/" : "/protokoll.json", now);
        }
    }

    void openPage(const QByteArray& path, qint64 now) {
        auto* s = new QTcpSocket;
        // Creates the entry before any signal can come; the handlers and settlePage() look the
        // load up by its socket.
        pages_[s].openedAt = now;
        const QByteArray request =
            "GET " + path + " HTTP/1.1\r\nHost: " + host_.toString().toLatin1() + ':' +
            QByteArray::number(options_.port) + "\r\nConnection: close\r\n\r\n";
        QObject::connect(s, &QTcpSocket::connected, this, [s, request] { s->write(request); });
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
            QByteArray& answer = pages_[s].answer;
            answer += s->readAll();
            // A server that keeps the line open after a whole answer still answered; the
            // load closes it then.
            if (const Answer a = judge(answer); a == Answer::Whole || a == Answer::Bad)
                settlePage(s, a == Answer::Whole, QStringLiteral("bad answer"));
        });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
            // Picks up bytes that arrived together with the close, before the answer is judged for
            // the last time.
            pages_[s].answer += s->readAll();
            const QByteArray& answer = pages_[s].answer;
            const Answer a = judge(answer);
            // With neither a length nor chunks the close ends the body, and it passes when
            // something follows the head; an answer ending in the blank line is taken as having no
            // body.
            settlePage(
                s, a == Answer::Whole || (a == Answer::UntilClose && !answer.endsWith("\r\n\r\n")),
                answer.isEmpty() ? QStringLiteral("closed without an answer")
                                 : QStringLiteral("closed before the whole answer"));
        });
        QObject::connect(s, &QTcpSocket::errorOccurred, this,
                         [this, s](QAbstractSocket::SocketError e) {
                             // The server's close after the answer is the normal end.
                             if (e != QAbstractSocket::RemoteHostClosedError)
                                 settlePage(s, false, s->errorString());
                         });
        s->connectToHost(host_, options_.port);
    }

    void pageFailed(const QString& why) {
        ++pagesFailed_;
        // Keeps failures that may just follow from the server going away apart from those under
        // normal running.
        if (serverClosed_)
            ++pagesFailedAfterClose_;
        if (pageFailures_.size() < 5)
            pageFailures_.push_back(why);
    }

    void settlePage(QTcpSocket* s, bool ok, const QString& why) {
        const auto it = pages_.find(s);
        // A load can be reported by data, close and error; whichever comes first settles it.
        if (it == pages_.end() || it->second.settled)
            return;
        it->second.settled = true;
        if (ok)
            ++pagesDone_;
        else
            pageFailed(why);
        // Without this, abort() could emit disconnected into the handler above, whose pages_[s]
        // would insert a fresh entry for a socket about to go.
        s->disconnect(this);
        s->abort();
        // Not deleted directly, since this usually runs inside one of the socket's own signals.
        s->deleteLater();
        pages_.erase(it);
    }

    LiveLoad& load_;
    const LiveLoadOptions& options_;
    const QHostAddress host_;
    QUrl url_;
    QElapsedTimer since_;
    QTimer connectStep_;
    QTimer pageStep_;
    int opened_ = 0;
    bool ended_ = false;
    QString run_;
    // Index equals client number; the sockets stay here until end(), even those that failed or
    // were closed.
    std::vector<std::unique_ptr<QWebSocket>> sockets_;
    std::vector<LiveClientRecord> records_;
    QStringList firstTexts_;
    std::map<QTcpSocket*, Page> pages_;
    qint64 pagesIssued_ = 0;
    int pagesDone_ = 0;
    int pagesFailed_ = 0;
    int pagesSkipped_ = 0;
    int pagesFailedAfterClose_ = 0;
    bool serverClosed_ = false;
    QStringList pageFailures_;
};

void LiveLoad::Thread::run() {
    // The dereference relies on start() having accepted the same host before it started the
    // thread.
    Worker worker(load_, *loopbackAddress(load_.options_.host));
    {
        std::lock_guard lock(load_.mutex_);
        // finish() may come before the worker is announced; it then has nobody to call, and this
        // flag ends the thread without opening a connection.
        if (load_.stopRequested_)
            return;
        load_.worker_ = &worker;
    }
    worker.begin();
    exec();
    std::lock_guard lock(load_.mutex_);
    // Cleared under the lock while the worker still exists, so finish() never posts to a destroyed
    // one. The lock, declared later, is released before the worker goes.
    load_.worker_ = nullptr;
}

LiveLoad::LiveLoad(LiveLoadOptions options) : options_(std::move(options)) {
    // A negative count would turn into a huge size in the casts below.
    options_.clients = std::max(0, options_.clients);
    lastSeq_.assign(static_cast<std::size_t>(options_.clients), 0);
    open_.assign(static_cast<std::size_t>(options_.clients), false);
}

// The thread uses this object's members, so it has to be joined before they go; after an earlier
// finish() this has nothing left to stop.
LiveLoad::~LiveLoad() {
    finish();
}

bool LiveLoad::start(QString* why) {
    if (!loopbackAddress(options_.host)) {
        if (why)
            *why = QStringLiteral("%1 is not a loopback address: the load stays on this machine")
                       .arg(options_.host);
        return false;
    }
    if (options_.port == 0) {
        if (why)
            *why = QStringLiteral("no port");
        return false;
    }
    thread_.setObjectName(QStringLiteral("live-load"));
    thread_.start();
    return true;
}

bool LiveLoad::waitConnected(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Also wakes when the load has ended, since clients not settled by then never will be.
    changed_.wait_for(lock, timeout,
                      [this] { return settled_ >= options_.clients || handedOver_; });
    // connected_ does not go down again, so a client the server has closed since still counts.
    return connected_ == options_.clients;
}

bool LiveLoad::waitForSeq(std::int64_t seq, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        if (handedOver_)
            return false;
        // Clients that are closed, failed or still connecting are passed over, so with none open
        // this holds at once. Call waitConnected() first if the whole crowd is meant.
        for (std::size_t i = 0; i < lastSeq_.size(); ++i)
            if (open_[i] && lastSeq_[i] < seq)
                return false;
        return true;
    });
}

int LiveLoad::connectedClients() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

std::int64_t LiveLoad::highestSeq() const {
    std::lock_guard lock(mutex_);
    return lastSeq_.empty() ? 0 : *std::max_element(lastSeq_.begin(), lastSeq_.end());
}

LiveLoadResult LiveLoad::finish() {
    // Also entered when the thread was never started: the request is noted, the wait is skipped
    // and the result is empty.
    if (thread_.isRunning() || !thread_.isFinished()) {
        {
            std::lock_guard lock(mutex_);
            stopRequested_ = true;
            if (worker_)
                QMetaObject::invokeMethod(
                    worker_, [w = worker_] { w->end(false); }, Qt::QueuedConnection);
        }
        // Waits without the lock, as end() and the last step of run() both need it.
        if (thread_.isRunning() && !thread_.wait(QDeadlineTimer(10000))) {
            // Never happens unless the machine stalls; the thread keeps its objects then.
            LiveLoadResult stuck;
            stuck.joined = false;
            return stuck;
        }
    }
    std::lock_guard lock(mutex_);
    LiveLoadResult r = std::move(result_);
    // A second call gets an empty result, not a moved-from one.
    result_ = {};
    return r;
}
