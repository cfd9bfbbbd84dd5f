// The browser the live pages are tested in: headless Chromium over its DevTools protocol.
// Skipped where Chromium is not installed.
#include "support/HeadlessChromium.h"
#include "support/EventLoopGuard.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>

namespace {
QString dataPage(const QString& html) {
    // Percent encoding leaves only ASCII, so the Latin-1 conversion loses nothing. It also keeps a
    // '#' in the markup, as in background:#000, from starting a URL fragment and cutting the page
    // short.
    return QStringLiteral("data:text/html;charset=utf-8,") +
           QString::fromLatin1(QUrl::toPercentEncoding(html));
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests use
        // the browser pointer without checking it.
        if (HeadlessChromium::executable().isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
        browser = std::make_unique<HeadlessChromium>();
        ASSERT_TRUE(browser->start()) << browser->error().toStdString();
    }

    std::unique_ptr<HeadlessChromium> browser;
};

} // namespace

// One browser for the table: each start costs a second or two.
TEST_F(BrowserTest, EvaluatesToTheValueAsJson) {
    // The promise case expects the value it resolves to, not the promise object. The last case
    // expects undefined to come back as a value of its own, distinct from the empty result of a
    // failed evaluation.
    const struct {
        const char* expression;
        QJsonValue expected;
    } cases[] = {
        {"1 + 2", 3},
        {"'Zielzeit ' + 'ü<&'", QStringLiteral("Zielzeit ü<&")},
        {"[1, 'x', null]", QJsonArray{1, QStringLiteral("x"), QJsonValue()}},
        {"({a: {b: false}})",
         QJsonObject{{QStringLiteral("a"), QJsonObject{{QStringLiteral("b"), false}}}}},
        {"new Promise(r => setTimeout(() => r(true), 50))", true},
        {"undefined", QJsonValue(QJsonValue::Undefined)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const auto value = browser->evaluate(QString::fromUtf8(c.expression));
        ASSERT_TRUE(value) << browser->error().toStdString();
        EXPECT_EQ(*value, c.expected);
    }
}

TEST_F(BrowserTest, AThrownErrorGivesNoValueAndItsMessage) {
    EXPECT_FALSE(browser->evaluate(QStringLiteral("throw new Error('kaputt')")));
    EXPECT_NE(browser->error().indexOf(QStringLiteral("kaputt")), -1)
        << browser->error().toStdString();
}

TEST_F(BrowserTest, WaitsForAConditionAndGivesUpAtItsGuard) {
    // The title starts as 'a' and a timer turns it into 'b' after 300 ms, so the condition can
    // become true while the wait is already running.
    ASSERT_TRUE(browser->open(dataPage(QStringLiteral(
        "<title>a</title><script>setTimeout(() => document.title = 'b', 300)</script>"))))
        << browser->error().toStdString();
    EXPECT_TRUE(browser->waitUntil(QStringLiteral("document.title === 'b'")))
        << browser->error().toStdString();

    // Nothing sets the title to 'c', so only the guard can end this wait.
    EXPECT_FALSE(browser->waitUntil(QStringLiteral("document.title === 'c'"), 400));
    EXPECT_NE(browser->error().indexOf(QStringLiteral("not true")), -1);
}

TEST_F(BrowserTest, APageThatDoesNotLoadIsAnError) {
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe stops listening at the end of the
        // block, and the browser is then refused there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    EXPECT_FALSE(browser->open(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    EXPECT_NE(browser->error().indexOf(QStringLiteral("ERR_CONNECTION_REFUSED")), -1)
        << browser->error().toStdString();
}

TEST_F(BrowserTest, CollectsThePagesErrors) {
    ASSERT_TRUE(browser->open(dataPage(QStringLiteral(
        "<script>console.error('laut'); setTimeout(() => { throw new Error('fehler'); })"
        "</script>"))))
        << browser->error().toStdString();
    // The second error is thrown from a timer, after the script itself has run, so it may arrive
    // later than open() returns. Events are processed until both are in.
    ASSERT_TRUE(processUntil([&] { return browser->problems().size() >= 2; }));
    const QString all = browser->problems().join(QLatin1Char('\n'));
    EXPECT_NE(all.indexOf(QStringLiteral("laut")), -1) << all.toStdString();
    EXPECT_NE(all.indexOf(QStringLiteral("fehler")), -1) << all.toStdString();

    ASSERT_TRUE(browser->open(dataPage(QStringLiteral("<p>ruhig</p>"))));
    EXPECT_TRUE(browser->problems().isEmpty()) << "a new page starts without the old errors";
}

TEST_F(BrowserTest, TakesAScreenshotOfTheViewport) {
    ASSERT_TRUE(browser->open(dataPage(
        QStringLiteral("<body style='margin:0;background:#000'><div style='width:50vw;height:100vh;"
                       "background:#fff'></div></body>"))));
    // The white box is 50vw wide and follows the new viewport: at 320 pixels it covers x = 0 to
    // 159. The samples at x = 10 and x = 310 lie well away from that edge.
    ASSERT_TRUE(browser->setViewport(320, 200, false)) << browser->error().toStdString();
    const QImage shot = QImage::fromData(browser->screenshot(), "PNG");
    ASSERT_FALSE(shot.isNull()) << browser->error().toStdString();
    EXPECT_EQ(shot.size(), QSize(320, 200));
    EXPECT_EQ(shot.pixelColor(10, 100), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(310, 100), QColor(Qt::black));
}

TEST_F(BrowserTest, EndsAllItsProcessesWithTheObject) {
    // Read before the reset, since the object is gone afterwards and the group must still be asked
    // for.
    const auto group = static_cast<pid_t>(browser->processId());
    // With 0, kill() would address the test's own process group, and the check below would pass
    // without saying anything about the browser.
    ASSERT_GT(group, 0);
    ASSERT_EQ(::kill(-group, 0), 0) << "the browser runs in its own process group";
    browser.reset();
    // A negative id addresses the whole group and signal 0 only asks whether it exists. ESRCH
    // therefore means that the browser's child processes in the group are gone too, not just the
    // one that was started.
    EXPECT_TRUE(processUntil([&] { return ::kill(-group, 0) == -1 && errno == ESRCH; }, 10000))
        << "processes of the browser's group are left";
}
