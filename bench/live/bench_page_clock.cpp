// The start page's clock against the program's: the live server on a thread of its own (as in the
// program) on the real tick counter, a real headless Chromium with /start open on the loopback.
// Each sample is a clock probe on the page's own web socket, started by the server (this bench
// enables the probe; the program never does): the server reads its clock just before the probe
// goes out (s) and when the page's answer comes (r), the page answers at once with its estimate
// of the server's clock and the uncertainty it shows. The page's moment lies in [s, r], so the
// error lies in [est - r, est - s]. Prints the error against the bracket's midpoint (median, p99,
// max of its size), the bracket's half-width, the uncertainty shown, the same error over the
// quarter of the samples with the narrowest brackets, how many samples lie surely within or
// surely beyond 1 ms whatever the truth within the bracket, and how often the uncertainty shown
// (plus the half-width) covers the error.
//   bench_page_clock [--samples 300] [--warm-up-ms 5000] [--every-ms 50]
// Exit status 1 when the browser is missing or failed, 2 when a sample was not covered.
#include "base/PostedCalls.h"
#include "platform/SystemTickCounter.h"
#include "server/LiveServer.h"
#include "support/EventLoopGuard.h"
#include "support/HeadlessChromium.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace {
double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())))];
}

// The server on its thread, made and ended there; the probes' answers kept for the bench.
class ServerThread {
public:
    explicit ServerThread(const TickCounter& ticks) : ticks_(ticks) {
        thread_.setObjectName(QStringLiteral("live results"));
        thread_.start();
        calls_ = std::make_unique<PostedCalls>(&thread_);
    }
    ~ServerThread() {
        run([this] { server_.reset(); });
        calls_->post([] { QThread::currentThread()->quit(); });
        thread_.wait();
        calls_.reset();
    }

    // Listens on the loopback with /start's first rider planned; an empty text on success.
    QString start(quint16 port, const LiveSnapshot& snapshot) {
        QString reason;
        run([&] {
            server_ = std::make_unique<LiveServer>(ticks_);
            server_->enableClockProbes([this](const LiveServer::ProbeAnswer& a) {
                std::lock_guard lock(mutex_);
                answers_.push_back(a);
            });
            server_->publish(snapshot);
            reason = server_->listenOn(port, QHostAddress::LocalHost);
        });
        return reason;
    }
    int probe() {
        int sent = 0;
        run([&] { sent = server_->probeClocks(); });
        return sent;
    }
    std::vector<LiveServer::ProbeAnswer> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    // Runs call on the server's thread and waits for it.
    template <class Call> void run(Call call) {
        std::promise<void> done;
        calls_->post([&] {
            call();
            done.set_value();
        });
        done.get_future().wait();
    }

    const TickCounter& ticks_;
    QThread thread_;
    std::unique_ptr<PostedCalls> calls_;
    std::unique_ptr<LiveServer> server_;
    std::mutex mutex_;
    std::vector<LiveServer::ProbeAnswer> answers_;
};
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int samples = 300;
    int warmUpMs = 5000;
    int everyMs = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--samples") == 0)
            samples = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--warm-up-ms") == 0)
            warmUpMs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--every-ms") == 0)
            everyMs = std::atoi(argv[i + 1]);
    }
    if (HeadlessChromium::executable().isEmpty()) {
        std::fprintf(stderr, "chromium is not installed\n");
        return 1;
    }
    SystemTickCounter ticks;
    LiveSnapshot snapshot;
    snapshot.upcoming.push_back({"1", "Erster", "10:00:00", tickDiff(ticks.now(), -600000)});
    quint16 port = 0;
    {
        QTcpServer free;
        free.listen(QHostAddress::LocalHost, 0);
        port = free.serverPort();
    }
    ServerThread server(ticks);
    if (const QString reason = server.start(port, snapshot); !reason.isEmpty()) {
        std::fprintf(stderr, "the live server did not start on %u: %s\n", port, qPrintable(reason));
        return 1;
    }
    HeadlessChromium browser;
    if (!browser.start(60000, {QStringLiteral("--autoplay-policy=no-user-gesture-required")}) ||
        !browser.open(QStringLiteral("http://127.0.0.1:%1/start").arg(port)) ||
        !browser.waitUntil(QStringLiteral("startseite.estimate() !== null"), 20000)) {
        std::fprintf(stderr, "browser: %s\n", qPrintable(browser.error()));
        return 1;
    }
    processUntil([] { return false; }, warmUpMs);

    for (int i = 0; i < samples; ++i) {
        if (server.probe() != 1 ||
            !processUntil([&] { return server.answers().size() > std::size_t(i); }, 5000)) {
            std::fprintf(stderr, "sample %d: the page did not answer the probe\n", i);
            return 1;
        }
        processUntil([] { return false; }, everyMs);
    }

    std::vector<double> errors, widths, shown;
    int covered = 0, surelyCovered = 0, surelyWithin = 0, surelyBeyond = 0;
    for (const LiveServer::ProbeAnswer& a : server.answers()) {
        const double sent = double(a.sentUs) / 1000;
        const double received = double(a.receivedUs) / 1000;
        const double error = a.estimateMs - (sent + received) / 2;
        const double width = (received - sent) / 2;
        errors.push_back(std::abs(error));
        widths.push_back(width);
        shown.push_back(a.uncertaintyMs);
        if (std::abs(error) <= a.uncertaintyMs + width)
            ++covered;
        else
            std::printf("not covered: error %.3f ms, shown ±%.3f ms, bracket ±%.3f ms\n", error,
                        a.uncertaintyMs, width);
        if (std::abs(error) + width <= a.uncertaintyMs)
            ++surelyCovered;
        if (std::abs(error) + width <= 1.0)
            ++surelyWithin;
        if (std::abs(error) - width > 1.0)
            ++surelyBeyond;
    }
    std::printf("samples: %d, one each %d ms\n", samples, everyMs);
    std::printf("|error| against the bracket's midpoint: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                quantile(errors, 0.5), quantile(errors, 0.99), quantile(errors, 1.0));
    std::printf("bracket half-width: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                quantile(widths, 0.5), quantile(widths, 0.99), quantile(widths, 1.0));
    std::printf("uncertainty shown: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", quantile(shown, 0.5),
                quantile(shown, 0.99), quantile(shown, 1.0));
    // The quarter of the samples with the narrowest brackets: the midpoint nearest the truth.
    std::vector<std::size_t> order(errors.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return widths[a] < widths[b]; });
    std::vector<double> narrow, narrowWidths;
    for (std::size_t i = 0; i < std::max<std::size_t>(1, order.size() / 4) && i < order.size();
         ++i) {
        narrow.push_back(errors[order[i]]);
        narrowWidths.push_back(widths[order[i]]);
    }
    std::printf("narrowest quarter: |error| p50 %.3f ms, max %.3f ms, half-width max %.3f ms\n",
                quantile(narrow, 0.5), quantile(narrow, 1.0), quantile(narrowWidths, 1.0));
    std::printf("within 1 ms whatever the truth in the bracket: %d, beyond 1 ms: %d\n",
                surelyWithin, surelyBeyond);
    std::printf("covered by the uncertainty shown whatever the truth in the bracket: %d\n",
                surelyCovered);
    std::printf("covered (within the bracket's half-width): %d of %d\n", covered, samples);
    return covered == samples ? 0 : 2;
}
