// The start page's clock against the program's: the live server on its own thread (as in the
// program) on the real tick counter, a real headless Chromium with /start open on the loopback.
// Each sample evaluates the page's estimate over DevTools while the bench reads the program's
// clock just before and after the call: the true reading lies between. Prints the error against
// the midpoint (median, p99, max of its size), the half-width of the bracket, the uncertainty the
// page shows, and how often that uncertainty (plus the bracket's half-width) covers the error;
// the same error over the quarter of the samples with the narrowest brackets.
//   bench_page_clock [--samples 300] [--warm-up-ms 5000]
// Exit status 1 when the browser is missing or failed, 2 when a sample was not covered.
#include "platform/SystemTickCounter.h"
#include "server/LiveService.h"
#include "support/EventLoopGuard.h"
#include "support/HeadlessChromium.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())))];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int samples = 300;
    int warmUpMs = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--samples") == 0)
            samples = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--warm-up-ms") == 0)
            warmUpMs = std::atoi(argv[i + 1]);
    }
    if (HeadlessChromium::executable().isEmpty()) {
        std::fprintf(stderr, "chromium is not installed\n");
        return 1;
    }
    SystemTickCounter ticks;
    LiveService service(ticks, QHostAddress::LocalHost);
    LiveSnapshot snapshot;
    snapshot.upcoming.push_back({"1", "Erster", "10:00:00", tickDiff(ticks.now(), -600000)});
    service.publish(snapshot);
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    QSignalSpy up(&service, &LiveService::listening);
    service.setPort(port);
    if (!processUntil([&] { return !up.isEmpty(); }, 10000)) {
        std::fprintf(stderr, "the live server did not start on %u\n", port);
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

    std::vector<double> errors, widths, shown;
    int covered = 0;
    for (int i = 0; i < samples; ++i) {
        const double before = double(ticks.nowMicros()) / 1000;
        const auto e = browser.evaluate(QStringLiteral("startseite.estimate()"));
        const double after = double(ticks.nowMicros()) / 1000;
        if (!e || !e->isObject()) {
            std::fprintf(stderr, "sample %d: %s\n", i, qPrintable(browser.error()));
            return 1;
        }
        const double estimate = e->toObject()[QStringLiteral("serverMs")].toDouble();
        const double uncertainty = e->toObject()[QStringLiteral("uncertainty")].toDouble();
        const double error = estimate - (before + after) / 2;
        const double width = (after - before) / 2;
        errors.push_back(std::abs(error));
        widths.push_back(width);
        shown.push_back(uncertainty);
        if (std::abs(error) <= uncertainty + width)
            ++covered;
        else
            std::printf("not covered: error %.3f ms, shown ±%.3f ms, bracket ±%.3f ms\n", error,
                        uncertainty, width);
        processUntil([] { return false; }, 50);
    }
    std::printf("samples: %d\n", samples);
    std::printf("|error| against the bracket's midpoint: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                quantile(errors, 0.5), quantile(errors, 0.99), quantile(errors, 1.0));
    std::printf("bracket half-width: p50 %.3f ms, p99 %.3f ms\n", quantile(widths, 0.5),
                quantile(widths, 0.99));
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
    std::printf("covered: %d of %d\n", covered, samples);
    return covered == samples ? 0 : 2;
}
