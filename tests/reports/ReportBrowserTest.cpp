// The written report opened in a real browser: headless Chromium parses the page, and its DOM and
// a screenshot are checked. Skipped where Chromium is not installed.
#include "ExampleProtocol.h"
#include "FileTestUtil.h"
#include "reports/HtmlReport.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace {
class ReportInBrowser : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
    }

    // Runs headless Chromium on the file with the given extra arguments; returns its output.
    QByteArray runChromium(const QString& file, QStringList arguments) {
        // A profile of its own, so the test neither reads nor changes the user's browser.
        arguments << QStringLiteral("--headless") << QStringLiteral("--no-sandbox")
                  << QStringLiteral("--disable-gpu") << QStringLiteral("--no-first-run")
                  << QStringLiteral("--user-data-dir=") + path(QStringLiteral("profile"))
                  << QUrl::fromLocalFile(file).toString();
        QProcess browser;
        browser.start(chromium, arguments);
        if (!browser.waitForFinished(90000)) {
            browser.kill();
            browser.waitForFinished();
            ADD_FAILURE() << "chromium did not finish within 90 s";
            return {};
        }
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
        return browser.readAllStandardOutput();
    }

    std::string dumpDom(const QString& file) {
        return runChromium(file, {QStringLiteral("--dump-dom")}).toStdString();
    }

    // The text between the first open and the next close tag, both as the browser writes them.
    static std::string between(const std::string& dom, const std::string& open,
                               const std::string& close) {
        const auto begin = dom.find(open);
        if (begin == std::string::npos)
            return "<no " + open + ">";
        const auto end = dom.find(close, begin + open.size());
        if (end == std::string::npos)
            return "<no " + close + ">";
        return dom.substr(begin + open.size(), end - begin - open.size());
    }

    QString chromium;
};
} // namespace

TEST_F(ReportInBrowser, ShowsTheTitleAndTheProtocolAsPreformattedLines) {
    ExampleRace example;
    // The page is written in Windows-1252 and declares iso-8859-1, which the browser reads as such.
    const std::string title = "Zeitlauf München";
    const QString file = path(QStringLiteral("bericht.html"));
    ASSERT_FALSE(writeHtmlReport(example.table, title, file));

    const std::string dom = dumpDom(file);
    ASSERT_FALSE(dom.empty());
    EXPECT_EQ(between(dom, "<title>", "</title>"), "Zeitlauf München");
    EXPECT_EQ(between(dom, "<h1>", "</h1>"), "Zeitenprotokoll");
    // The parser drops the line end right after <pre> and turns CR LF into LF.
    EXPECT_EQ(between(dom, "<pre>", "</pre>"), "Platz Nr.             Zeit        Split \n"
                                               "1     12             58.91        30.00 \n"
                                               "2     7            1.02.37         0.00 \n"
                                               "-     3                         1.00.00 \n");
}

TEST_F(ReportInBrowser, CellsAndTitleWithMarkupStayText) {
    ProtocolTable table;
    fillTable(table, {{"1", "<b>7", "a&b"}, {"-", "<i>", ""}});
    const QString file = path(QStringLiteral("markup.html"));
    ASSERT_FALSE(writeHtmlReport(table, "Lauf <script>x</script> & \"A\"", file));

    const std::string dom = dumpDom(file);
    ASSERT_FALSE(dom.empty());
    EXPECT_EQ(between(dom, "<title>", "</title>"),
              "Lauf &lt;script&gt;x&lt;/script&gt; &amp; \"A\"");
    EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
    const std::string pre = between(dom, "<pre>", "</pre>");
    // Fields are filled by characters of the cell, before the escaping.
    EXPECT_EQ(pre, "Platz Nr.             Zeit        Split \n"
                   "1     &lt;b&gt;7" +
                       std::string(13, ' ') + "a&amp;b" + std::string(14, ' ') +
                       "\n"
                       "-     &lt;i&gt;" +
                       std::string(31, ' ') + "\n");
    EXPECT_EQ(pre.find('<'), std::string::npos) << "no element inside the block";
}

TEST_F(ReportInBrowser, RendersTheBlockOnThePageBackground) {
    ExampleRace example;
    const QString file = path(QStringLiteral("bild.html"));
    ASSERT_FALSE(writeHtmlReport(example.table, "racetimer", file));
    const QString shot = path(QStringLiteral("bild.png"));
    runChromium(file,
                {QStringLiteral("--screenshot=") + shot, QStringLiteral("--window-size=800,600"),
                 QStringLiteral("--hide-scrollbars")});

    QImage image(shot);
    ASSERT_FALSE(image.isNull()) << "no screenshot written";
    EXPECT_EQ(image.size(), QSize(800, 600));
    int page = 0, white = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == QColor(0xEC, 0xF5, 0xFF))
                ++page;
            else if (c == Qt::white)
                ++white;
            else if (c.lightness() < 96)
                ++dark;
        }
    const int all = image.width() * image.height();
    EXPECT_GT(page, all / 4) << "the page background #ECF5FF";
    EXPECT_GT(white, all / 20) << "the heading and the preformatted block are white";
    EXPECT_GT(dark, 500) << "text was drawn";
}
