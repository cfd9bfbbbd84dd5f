// The live pages in a real browser: the program's server on loopback, a race over the fakes, and
// headless Chromium showing / and /uhr. Skipped where Chromium is not installed.
#include "display/TimeText.h"
#include "live/LivePublisher.h"
#include "server/LiveServer.h"
#include "server/LiveService.h"
#include "support/EventLoopGuard.h"
#include "support/FakeTickCounter.h"
#include "support/FakeWallClock.h"
#include "support/HeadlessChromium.h"
#include "support/RaceRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {
// A port nobody listens on at the moment; the server binds it a moment later.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// The text as a JavaScript string literal.
QString js(const std::string& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(text)})
                                 .toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

class LivePages : public ::testing::Test, protected RaceRig {
protected:
    LivePages() : RaceRig(50000) {}

    void SetUp() override {
        if (HeadlessChromium::executable().isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
        // As the session does: the state at start, then one snapshot per command.
        service.publish(publisher.snapshot());
        ASSERT_TRUE(listen()) << "the live server did not start";
        ASSERT_TRUE(browser.start(60000, browserArguments)) << browser.error().toStdString();
    }

    // The server on a free port; another one when that was taken in between.
    bool listen() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            port = freePort();
            if (port == 0)
                continue;
            QSignalSpy up(&service, &LiveService::listening);
            QSignalSpy failed(&service, &LiveService::failed);
            service.setPort(port);
            if (processUntil([&] { return !up.isEmpty() || !failed.isEmpty(); }, 10000) &&
                !up.isEmpty())
                return true;
            service.setPort(0);
        }
        return false;
    }

    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromLatin1(path));
    }

    // Opens the page and waits for its first snapshot.
    void open(const char* path) {
        ASSERT_TRUE(browser.open(url(path))) << browser.error().toStdString();
        ASSERT_TRUE(browser.waitUntil(
            QStringLiteral("document.getElementById('rennuhr').textContent !== '-'")))
            << browser.error().toStdString();
    }

    void startTyped(const std::string& number) {
        box.type(number);
        race.start();
    }

    // STOP for the competitor with this number, picked in the table as the operator does; his
    // time as the protocol has it.
    std::string stop(const std::string& number) {
        table.selectRow(table.findRow(ProtocolTable::kColNumber, number));
        race.stop();
        return table.getCell(ProtocolTable::kColTime,
                             table.findRow(ProtocolTable::kColNumber, number));
    }

    // Waits as long as a loaded machine may need, and tells how long it took; a failure names
    // what the browser reported.
    ::testing::AssertionResult shows(const QString& condition, const char* what) {
        QElapsedTimer took;
        took.start();
        const bool ok = browser.waitUntil(condition, 10000);
        std::printf("%s: %lld ms\n", what, static_cast<long long>(took.elapsed()));
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << what << " not shown: " << browser.error().toStdString();
    }

    void expectNoProblems() {
        EXPECT_TRUE(browser.problems().isEmpty())
            << browser.problems().join(QLatin1Char('\n')).toStdString();
    }

    LiveService service{ticks, QHostAddress::LocalHost};
    FakeWallClock wallClock{QDateTime(QDate(2025, 6, 21), QTime(10, 30))};
    LivePublisher publisher{table, race, &wallClock};
    quint16 port = 0;
    // Switches the browser starts with beside its own.
    QStringList browserArguments;
    HeadlessChromium browser;

private:
    QMetaObject::Connection wiring_ = QObject::connect(&publisher, &LivePublisher::snapshotTaken,
                                                       &service, &LiveService::publish);
};
} // namespace

TEST_F(LivePages, FormatTimeGivesTheProgramsText) {
    open("/");
    const int values[] = {0,         5,         50,     999,     1000,    9990,
                          59999,     61000,     600000, 3599990, 3600000, 36000000,
                          359999990, 360000000, -1,     -100000, INT_MAX, INT_MIN};
    const int accuracies[] = {-1, 0, 1, 2, 3};
    QJsonArray cases;
    for (int ms : values)
        for (int accuracy : accuracies)
            cases.append(QJsonArray{ms, accuracy});
    const auto texts = browser.evaluate(
        QStringLiteral("%1.map(c => formatTime(c[0], c[1]))")
            .arg(QString::fromUtf8(QJsonDocument(cases).toJson(QJsonDocument::Compact))));
    ASSERT_TRUE(texts && texts->isArray()) << browser.error().toStdString();
    const QJsonArray got = texts->toArray();
    ASSERT_EQ(got.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const int ms = cases[i].toArray()[0].toInt();
        const int accuracy = cases[i].toArray()[1].toInt();
        EXPECT_EQ(got[i].toString().toStdString(), formatTime(ms, accuracy))
            << "ms " << ms << ", accuracy " << accuracy;
    }
}

// Both pages, each as the announcer and the spectators have it open during a race.
class LivePage : public LivePages, public ::testing::WithParamInterface<const char*> {};

TEST_P(LivePage, ShowsAFinishAsItHappens) {
    open(GetParam());
    startTyped("12");
    ticks.advance(62340);
    const std::string time = stop("12");
    ASSERT_EQ(time, "1.02,34");

    if (std::string(GetParam()) == "/") {
        EXPECT_TRUE(shows(QStringLiteral("(() => { const r = document.querySelector("
                                         "'#protokoll tbody tr.zuletzt'); return !!r && "
                                         "r.cells[1].textContent === '12' && "
                                         "r.cells[2].textContent === %1; })()")
                              .arg(js(time)),
                          "finish in the table"));
    } else {
        EXPECT_TRUE(shows(QStringLiteral("document.getElementById('letzter-nr').textContent === "
                                         "'12' && document.getElementById('letzter-zeit')"
                                         ".textContent === %1")
                              .arg(js(time)),
                          "finish on the big clock"));
    }
    expectNoProblems();
}

// A finish edge that found nobody to stop waits as an open finish time: the page shows how many
// wait and their race clock readings, oldest first, and the block goes once all are given away.
TEST_P(LivePage, ShowsOpenFinishTimesUntilAssigned) {
    open(GetParam());
    const QString hidden = QStringLiteral("document.getElementById('offen').hidden");
    ASSERT_EQ(browser.evaluate(hidden), QJsonValue(true)) << "nothing shown while none waits";

    startTyped("12");
    ticks.advance(1500);
    startTyped("13");
    ticks.advance(60840);
    const std::int32_t first = ticks.now();
    race.openFinishAt(first);
    ticks.advance(2100);
    const std::int32_t second = ticks.now();
    race.openFinishAt(second);
    const std::string firstText = race.raceClockTextAt(first);
    const std::string secondText = race.raceClockTextAt(second);
    ASSERT_EQ(firstText, "1.02,34");
    ASSERT_EQ(secondText, "1.04,44");

    const QString shown = QStringLiteral(
        "!document.getElementById('offen').hidden && "
        "document.getElementById('offen').textContent.includes('Offene Zielzeiten: %1') && "
        "[...document.querySelectorAll('#offen-zeiten li')].map(e => e.textContent).join() === %2");
    EXPECT_TRUE(shows(shown.arg(2).arg(js(firstText + "," + secondText)), "open times shown"));
    const QString keep = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QFile file(QDir(keep).filePath(std::string(GetParam()) == "/"
                                           ? QStringLiteral("offen-ergebnisse.png")
                                           : QStringLiteral("offen-uhr.png")));
        const QByteArray png = browser.screenshot();
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
    }

    ASSERT_EQ(race.assignOpenFinish(first, "12"), RaceControl::AssignResult::Assigned);
    EXPECT_TRUE(shows(shown.arg(1).arg(js(secondText)), "oldest open time assigned"));
    ASSERT_EQ(race.assignOpenFinish(second, "13"), RaceControl::AssignResult::Assigned);
    EXPECT_TRUE(shows(hidden + QStringLiteral(" && !document.querySelector('#offen-zeiten li')"),
                      "no open time left"));
    expectNoProblems();
}

INSTANTIATE_TEST_SUITE_P(Pages, LivePage, ::testing::Values("/", "/uhr"));

TEST_F(LivePages, RunningTimesTickUntilTheRaceEnds) {
    startTyped("7");
    open("/");
    const QString shown = QStringLiteral(
        "[document.getElementById('rennuhr').textContent, "
        "[...document.querySelectorAll('#protokoll td.zeit')].map(c => c.textContent).join()]");
    const auto pause = [] { processUntil([] { return false; }, 200); };
    const auto first = browser.evaluate(shown);
    pause();
    const auto second = browser.evaluate(shown);
    ASSERT_TRUE(first && second) << browser.error().toStdString();
    const QString clock = first->toArray()[0].toString();
    const QString running = first->toArray()[1].toString();
    EXPECT_NE(second->toArray()[0].toString(), clock) << "race clock " << clock.toStdString();
    EXPECT_NE(second->toArray()[1].toString(), running) << "running time " << running.toStdString();

    // END 61.23 s after the start: the race clock and the competitor still on the course stand
    // there.
    ticks.advance(61230);
    race.endRace();
    ASSERT_TRUE(browser.waitUntil(
        QStringLiteral("document.getElementById('rennuhr').textContent === '1.01,23' && "
                       "document.querySelector('#protokoll tr.laeuft td.zeit').textContent === "
                       "'1.01,23'")))
        << browser.error().toStdString();
    const auto ended = browser.evaluate(shown);
    pause();
    EXPECT_EQ(browser.evaluate(shown), ended) << "nothing runs on after END";
    expectNoProblems();
}

TEST_F(LivePages, StartNumbersWithMarkupStayText) {
    const std::string number = "<img src=x onerror=alert(1)>&amp;\"\u00fc";
    startTyped("3");
    table.setCell(ProtocolTable::kColNumber, 1, number);
    open("/");
    EXPECT_TRUE(shows(QStringLiteral("[...document.querySelectorAll('#protokoll td.nr')]"
                                     ".some(c => c.textContent === %1)")
                          .arg(js(number)),
                      "start number as text"));
    const auto elements = browser.evaluate(QStringLiteral(
        "document.querySelectorAll('#protokoll tbody img, #protokoll td *').length"));
    ASSERT_TRUE(elements) << browser.error().toStdString();
    EXPECT_EQ(*elements, QJsonValue(0));
    expectNoProblems();
}

TEST_F(LivePages, ALostConnectionIsShownAndTheNewSnapshotReplacesTheOld) {
    startTyped("5");
    open("/");
    ASSERT_TRUE(browser.waitUntil(QStringLiteral("document.getElementById('status').hidden")));

    QSignalSpy stopped(&service, &LiveService::stopped);
    service.setPort(0);
    ASSERT_TRUE(processUntil([&] { return !stopped.isEmpty(); }, 10000));
    EXPECT_TRUE(shows(QStringLiteral("!document.getElementById('status').hidden && "
                                     "document.getElementById('status').textContent === "
                                     "'Verbindung unterbrochen - neuer Versuch ...'"),
                      "lost connection shown"));

    // What happens while the page is cut off arrives with the next connection.
    startTyped("6");
    QSignalSpy up(&service, &LiveService::listening);
    service.setPort(port);
    ASSERT_TRUE(processUntil([&] { return !up.isEmpty(); }, 10000));
    EXPECT_TRUE(shows(
        QStringLiteral("document.getElementById('status').hidden && [...document.querySelectorAll("
                       "'#protokoll td.nr')].map(c => c.textContent).join() === %1")
            .arg(js([&] {
                std::string all;
                for (const std::string& n : column(table, ProtocolTable::kColNumber))
                    if (!n.empty())
                        all += (all.empty() ? "" : ",") + n;
                return all;
            }())),
        "reconnected"));
}

// Each page at a phone's and a desktop's size. With RACETIMER_SCREENSHOT_DIR set the pictures are
// kept there for a look.
TEST_F(LivePages, FitPhoneAndDesktop) {
    for (const char* number : {"21", "4", "17"}) {
        startTyped(number);
        ticks.advance(1234);
    }
    // Past the hour: the widest time text.
    ticks.advance(3600000);
    stop("4");
    ticks.advance(2500);
    stop("21");

    const struct {
        const char* path;
        const char* name;
        int width;
        int height;
        bool mobile;
    } views[] = {
        {"/", "ergebnisse-telefon", 360, 740, true},
        {"/", "ergebnisse-desktop", 1280, 800, false},
        {"/uhr", "uhr-telefon", 360, 740, true},
        {"/uhr", "uhr-desktop", 1280, 800, false},
    };
    const QString keep = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(browser.setViewport(v.width, v.height, v.mobile))
            << browser.error().toStdString();
        open(v.path);
        ASSERT_TRUE(browser.waitUntil(QStringLiteral("document.fonts.status === 'loaded'")));
        const auto fits =
            browser.evaluate(QStringLiteral("document.documentElement.scrollWidth <= innerWidth && "
                                            "document.getElementById('rennuhr').scrollWidth <= "
                                            "document.getElementById('rennuhr').clientWidth"));
        ASSERT_TRUE(fits) << browser.error().toStdString();
        EXPECT_EQ(*fits, QJsonValue(true)) << "nothing wider than the window";

        const QByteArray png = browser.screenshot();
        const QImage shot = QImage::fromData(png, "PNG");
        ASSERT_FALSE(shot.isNull()) << browser.error().toStdString();
        EXPECT_EQ(shot.size(), QSize(v.width, v.height));
        if (!keep.isEmpty()) {
            QFile file(QDir(keep).filePath(QString::fromLatin1(v.name) + QStringLiteral(".png")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        }
        int black = 0, light = 0, marked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c == Qt::black)
                    ++black;
                else if (c.lightness() > 200)
                    ++light;
                if (c == QColor(0xFF, 0xE0, 0x66))
                    ++marked;
            }
        const int all = shot.width() * shot.height();
        if (std::string(v.path) == "/uhr") {
            EXPECT_GT(black, all / 2) << "black background";
            EXPECT_GT(light, all / 100) << "light digits";
        } else {
            EXPECT_GT(marked, 20 * v.width / 2) << "the last finish's row is marked";
        }
        expectNoProblems();
    }
}

// A race of a participant list: names, clubs and categories beside the numbers, the category
// choice, the order on the page and what a name with markup does there.
class LivePagesWithRiders : public LivePages {
protected:
    static constexpr char kHostile[] = "<img src=x onerror=\"document.title='owned'\">";

    void loadRiders() {
        entry.loadParticipants(
            ParticipantList({{"101", "Anna Berg", "SC Nord", "Damen", ""},
                             {"102", "Łukasz Żółć", "Radclub \"Süd\", e.V.", "Herren", ""},
                             {"103", "Clara Ölz", "SC Nord", "Damen", ""},
                             {"104", kHostile, "<b>Team</b>", "Herren", ""},
                             {"105", "Jörg Weiß", "", "Damen", ""}}));
    }

    // 101 to 105 started a second apart; 102 in after 10 s, 101 after 12.5 s, 103 after 11 s
    // (the last finish); 104 and 105 on the course.
    void race5() {
        for (const char* number : {"101", "102", "103", "104", "105"}) {
            startTyped(number);
            ticks.advance(1000);
        }
        ticks.set(61000);
        stop("102");
        ticks.set(62500);
        stop("101");
        ticks.set(63000);
        stop("103");
    }

    // The shown rows' cells of one class, in the page's order.
    QString cells(const char* className) {
        const auto got = browser.evaluate(
            QStringLiteral("[...document.querySelectorAll('#protokoll tbody td.%1')]"
                           ".map(c => c.textContent).join('|')")
                .arg(QLatin1String(className)));
        return got ? got->toString() : QStringLiteral("(%1)").arg(browser.error());
    }

    QString visibleHeaders() {
        const auto got = browser.evaluate(QStringLiteral(
            "[...document.querySelectorAll('#protokoll thead th')].filter(h => "
            "getComputedStyle(h).display !== 'none').map(h => h.textContent).join('|')"));
        return got ? got->toString() : QStringLiteral("(%1)").arg(browser.error());
    }

    bool choose(const char* category) {
        return browser
                   .evaluate(QStringLiteral("(() => { const s = document.getElementById('klasse'); "
                                            "s.value = %1; s.dispatchEvent(new Event('change')); "
                                            "return s.value; })()")
                                 .arg(js(category)))
                   .value_or(QJsonValue()) == QJsonValue(QString::fromUtf8(category));
    }
};

TEST_F(LivePagesWithRiders, NamesShowBesideTheNumbersOnCourseFirstAndTheChoiceFiltersAndStays) {
    startTyped("7");
    open("/");
    // Without a participant list the page is as it was: no name columns, no choice.
    EXPECT_EQ(visibleHeaders(), "Platz|Nr.|Zeit|Start");
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.getElementById('klassenwahl').hidden")),
              QJsonValue(true));
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.getElementById('veranstaltung')"
                                              ".textContent")),
              QJsonValue("Live-Ergebnisse"));

    question.answers = {YesNoQuestion::kYes};
    race.endRace();
    race.reset();
    loadRiders();
    publisher.setEventName("Bergzeitfahren Süd");
    race5();
    ASSERT_TRUE(shows(QStringLiteral("document.querySelectorAll('#protokoll tbody tr').length === "
                                     "5 && document.querySelector('#protokoll tr.zuletzt td.nr')"
                                     "?.textContent === '103'"),
                      "the riders' race"));
    EXPECT_EQ(visibleHeaders(),
              QString::fromUtf8("Platz|Nr.|Name|Verein|Klasse|Zeit|Rückstand|Start"));
    // On the course first (in the protocol's order), the finished below in theirs.
    EXPECT_EQ(cells("nr"), "104|105|102|103|101");
    EXPECT_EQ(cells("platz"), "-|-|1|2|3");
    EXPECT_EQ(cells("rueckstand"), "|||+1,00|+2,50");
    EXPECT_EQ(cells("klasse"), "Herren|Damen|Herren|Damen|Damen");
    EXPECT_EQ(cells("verein"),
              QString::fromUtf8("<b>Team</b>||Radclub \"Süd\", e.V.|SC Nord|SC Nord"));
    const auto names = browser.evaluate(QStringLiteral(
        "[...document.querySelectorAll('#protokoll td.name .person')].map(c => c.textContent)"));
    ASSERT_TRUE(names) << browser.error().toStdString();
    EXPECT_EQ(names->toArray(),
              (QJsonArray{QString::fromUtf8(kHostile), QString::fromUtf8("Jörg Weiß"),
                          QString::fromUtf8("Łukasz Żółć"), QString::fromUtf8("Clara Ölz"),
                          QString::fromUtf8("Anna Berg")}));
    // The name with markup stays text: no element made of it, no script of it run.
    EXPECT_EQ(browser.evaluate(QStringLiteral(
                  "document.querySelectorAll('#protokoll img, #protokoll b').length")),
              QJsonValue(0));
    EXPECT_NE(browser.evaluate(QStringLiteral("document.title")), QJsonValue("owned"));
    // The event's name and the day head the page.
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.querySelector('h1').textContent")),
              QJsonValue(QString::fromUtf8("Bergzeitfahren Süd 21.06.2025")));
    // The running times tick in their rows.
    EXPECT_TRUE(browser.waitUntil(
        QStringLiteral("document.querySelectorAll('#protokoll tr.laeuft').length === 2")));

    // One category: its riders only, their places and gaps within it; no Klasse column.
    ASSERT_TRUE(choose("Damen")) << browser.error().toStdString();
    EXPECT_EQ(visibleHeaders(), QString::fromUtf8("Platz|Nr.|Name|Verein|Zeit|Rückstand|Start"));
    EXPECT_EQ(cells("nr"), "105|103|101");
    EXPECT_EQ(cells("platz"), "-|1|2");
    EXPECT_EQ(cells("rueckstand"), "||+1,50");

    // The choice survives a reload and follows the next change.
    open("/");
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.getElementById('klasse').value")),
              QJsonValue("Damen"));
    EXPECT_EQ(cells("nr"), "105|103|101");
    ticks.set(68000);
    stop("105");
    EXPECT_TRUE(shows(QStringLiteral("[...document.querySelectorAll('#protokoll td.nr')]"
                                     ".map(c => c.textContent).join() === '103,101,105'"),
                      "Damen after 105's finish"));
    EXPECT_EQ(cells("platz"), "1|2|3");

    // "Alle" again: every rider, the protocol's places, the gaps to the overall leader.
    ASSERT_TRUE(choose(""));
    EXPECT_EQ(cells("nr"), "104|102|103|101|105");
    EXPECT_EQ(cells("rueckstand"), "||+1,00|+2,50|+4,00");
    open("/");
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.getElementById('klasse').value")),
              QJsonValue(""));
    expectNoProblems();
}

TEST_F(LivePagesWithRiders, TheBigClockNamesTheLastFinisherWithHisPlaceInHisCategory) {
    loadRiders();
    open("/uhr");
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.getElementById('letzter-name').hidden && "
                                              "document.getElementById('letzter-platz').hidden")),
              QJsonValue(true));
    race5();
    EXPECT_TRUE(shows(QStringLiteral("document.getElementById('letzter-nr').textContent === '103' "
                                     "&& document.getElementById('letzter-name').textContent === "
                                     "%1 && !document.getElementById('letzter-name').hidden && "
                                     "document.getElementById('letzter-platz').textContent === "
                                     "'Platz 1 (Damen)'")
                          .arg(js("Clara Ölz")),
                      "last finisher named on the big clock"));
    // The rider with markup for a name: shown as text.
    ticks.set(70000);
    stop("104");
    EXPECT_TRUE(shows(QStringLiteral("document.getElementById('letzter-name').textContent === %1 "
                                     "&& document.getElementById('letzter-platz').textContent === "
                                     "'Platz 2 (Herren)'")
                          .arg(js(kHostile)),
                      "the hostile name as text"));
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.querySelectorAll('img').length")),
              QJsonValue(0));
    expectNoProblems();
}

// The results with names at a phone's and a desktop's size: nothing wider than the window, the
// names and the clubs readable. With RACETIMER_SCREENSHOT_DIR set the pictures are kept there.
TEST_F(LivePagesWithRiders, FitPhoneAndDesktopWithNames) {
    loadRiders();
    publisher.setEventName("Bergzeitfahren Süd – 3. Lauf zur Vereinsmeisterschaft");
    race5();
    ticks.advance(3600000); // past the hour: the widest running time
    const struct {
        const char* path;
        const char* category;
        const char* name;
        int width;
        int height;
        bool mobile;
    } views[] = {
        {"/", "", "namen-telefon", 390, 844, true},
        {"/", "Damen", "namen-telefon-damen", 390, 844, true},
        {"/", "", "namen-desktop", 1280, 800, false},
        {"/uhr", "", "namen-uhr-telefon", 390, 844, true},
        {"/uhr", "", "namen-uhr-desktop", 1280, 800, false},
    };
    const QString keep = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(browser.setViewport(v.width, v.height, v.mobile))
            << browser.error().toStdString();
        open(v.path);
        if (std::string(v.path) == "/") {
            ASSERT_TRUE(choose(v.category));
        }
        ASSERT_TRUE(browser.waitUntil(QStringLiteral("document.fonts.status === 'loaded'")));
        // Against the device's width: a phone's page may be laid out wider than its screen.
        const auto fits = browser.evaluate(
            QStringLiteral("Math.max(document.documentElement.scrollWidth, innerWidth) <= %1 && "
                           "[...document.querySelectorAll('.person, #letzter-name, h1, "
                           "#protokoll th, #protokoll td')].every(e => "
                           "e.getBoundingClientRect().right <= %1) && "
                           "[...document.querySelectorAll('.person, #letzter-name')].every(e => "
                           "e.getBoundingClientRect().width > 0)")
                .arg(v.width));
        ASSERT_TRUE(fits) << browser.error().toStdString();
        EXPECT_EQ(*fits, QJsonValue(true)) << "nothing wider than the window";
        if (std::string(v.path) == "/" && v.mobile) {
            // The club under the name where its column is left out.
            EXPECT_EQ(browser.evaluate(QStringLiteral(
                          "getComputedStyle(document.querySelector('th.verein')).display === "
                          "'none' && [...document.querySelectorAll('td.name .unter')].some(e => "
                          "e.getBoundingClientRect().height > 0)")),
                      QJsonValue(true));
        }
        const QByteArray png = browser.screenshot();
        ASSERT_FALSE(QImage::fromData(png, "PNG").isNull()) << browser.error().toStdString();
        if (!keep.isEmpty()) {
            QFile file(QDir(keep).filePath(QString::fromLatin1(v.name) + QStringLiteral(".png")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        }
    }
    expectNoProblems();
}

// The start's page and the planned starts on the results: four riders 15 s apart from 10:30:12,
// the wall clock at 10:30:00; the tick counter runs with the real time, so that the page's clock
// can follow the program's, and the test moves it on where the race must go faster.
class StartPages : public LivePages {
protected:
    StartPages() {
        browserArguments << QStringLiteral("--autoplay-policy=no-user-gesture-required");
        ticks.followRealTime();
        race.setWallClock(&wallClock);
    }

    void plan(StartMode mode) {
        race.setScheduleSettings({10 * 3600 + 30 * 60 + 12, 15, mode, 5, 5});
        entry.loadParticipants(ParticipantList({{"101", "Anna Berg", "", "", ""},
                                                {"102", "<b>Ben</b> Kurz", "", "", ""},
                                                {"103", "Clara Ölz", "", "", ""},
                                                {"104", "", "", "", ""}}));
    }

    // The planned start of a rider on the server's clock (the fake's ticks do not wrap here).
    double plannedMs(const char* number) const {
        return static_cast<double>(race.plannedStartOf(number)->tick);
    }

    // The page's estimate of the program's clock against the clock itself, read just before and
    // after: the true reading at the page's moment lies between.
    struct Reading {
        double estimate = 0;
        double uncertainty = 0;
        double before = 0;
        double after = 0;
    };
    std::optional<Reading> read() {
        const double before = double(ticks.nowMicros()) / 1000;
        const auto e = browser.evaluate(QStringLiteral("startseite.estimate()"));
        const double after = double(ticks.nowMicros()) / 1000;
        if (!e || !e->isObject())
            return std::nullopt;
        return Reading{e->toObject()["serverMs"].toDouble(),
                       e->toObject()["uncertainty"].toDouble(), before, after};
    }

    // What the page scheduled: the beeps' moments on the server's clock, in order, "L" marking
    // the long one.
    QStringList beeps() {
        const auto got = browser.evaluate(QStringLiteral(
            "startseite.beeps().map(b => Math.round(b.serverMs) + (b.long ? 'L' : ''))"));
        QStringList out;
        if (got)
            for (const QJsonValue& v : got->toArray())
                out << v.toString();
        return out;
    }

    // The beeps due for a start at ms that lie between from and to: 10 s, 5..1 s before, 0 long.
    static QStringList beepsOf(double ms, double from, double to) {
        QStringList out;
        for (int before : {10000, 5000, 4000, 3000, 2000, 1000, 0}) {
            const double at = ms - before;
            if (at > from && at < to)
                out << QString::number(qRound64(at)) + (before == 0 ? "L" : "");
        }
        return out;
    }

    int countdownSeconds() {
        const auto got = browser.evaluate(QStringLiteral(
            "parseFloat(document.getElementById('countdown').textContent.replace(',', '.'))"));
        return got ? int(got->toDouble(-1)) : -1;
    }

    QString textOf(const char* id) {
        const auto got = browser.evaluate(
            QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id)));
        return got ? got->toString() : QStringLiteral("(%1)").arg(browser.error());
    }
};

TEST_F(StartPages, StartCountsDownToTheNextRiderAndSchedulesTheBeeps) {
    plan(StartMode::Free);
    ASSERT_TRUE(browser.open(url("/start"))) << browser.error().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("document.getElementById('start-nr').textContent === '101' "
                                     "&& startseite.estimate() !== null"),
                      "the next rider and the clock"));
    EXPECT_EQ(textOf("start-name"), "Anna Berg");
    EXPECT_EQ(textOf("start-plan"), "10:30:12");
    const auto following = browser.evaluate(QStringLiteral(
        "[...document.querySelectorAll('#start-folgende li')].map(e => e.textContent)"));
    ASSERT_TRUE(following) << browser.error().toStdString();
    EXPECT_EQ(following->toArray(),
              (QJsonArray{QString::fromUtf8("Nr. 102 <b>Ben</b> Kurz · 10:30:27"),
                          QString::fromUtf8("Nr. 103 Clara Ölz · 10:30:42")}));
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.querySelectorAll('b').length")),
              QJsonValue(0));

    // The clock: the uncertainty shown covers the error of the estimate.
    ASSERT_TRUE(browser.waitUntil(
        QStringLiteral("/^Uhr ±[0-9]+,[0-9] ms$/.test(document.getElementById('start-uhr')"
                       ".textContent)")))
        << textOf("start-uhr").toStdString();
    for (int i = 0; i < 5; ++i) {
        const std::optional<Reading> r = read();
        ASSERT_TRUE(r) << browser.error().toStdString();
        const double mid = (r->before + r->after) / 2;
        const double width = (r->after - r->before) / 2;
        EXPECT_LE(std::abs(r->estimate - mid), r->uncertainty + width)
            << "estimate " << r->estimate << " between " << r->before << " and " << r->after;
        EXPECT_GT(r->uncertainty, 0);
    }

    // The countdown follows the clock: the real one, then the test's jump of 8 s.
    const int first = countdownSeconds();
    ASSERT_GT(first, 0) << textOf("countdown").toStdString();
    EXPECT_TRUE(shows(QStringLiteral("parseFloat(document.getElementById('countdown')"
                                     ".textContent.replace(',', '.')) < %1")
                          .arg(first),
                      "a second counted down"))
        << textOf("countdown").toStdString();
    ticks.advance(8000);
    EXPECT_TRUE(shows(QStringLiteral("parseFloat(document.getElementById('countdown')"
                                     ".textContent.replace(',', '.')) <= %1")
                          .arg(first - 8),
                      "the clock's jump followed"))
        << textOf("countdown").toStdString();

    // The beeps, in the audio clock: every one still due within the page's horizon (11 s), the
    // long one at the start. Those near the ends of the horizon may just come or go.
    ASSERT_EQ(browser.evaluate(QStringLiteral("startseite.audio()")), QJsonValue("running"));
    const auto checkBeeps = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::optional<Reading> r = read();
        ASSERT_TRUE(r);
        const QStringList got = beeps();
        QStringList all;
        for (const char* n : {"101", "102", "103", "104"})
            all += beepsOf(plannedMs(n), r->estimate - 1000, r->estimate + 12000);
        QStringList sure;
        for (const char* n : {"101", "102", "103", "104"})
            sure += beepsOf(plannedMs(n), r->estimate + 300, r->estimate + 10500);
        for (const QString& b : got)
            EXPECT_TRUE(all.contains(b))
                << b.toStdString() << " in " << all.join(' ').toStdString();
        for (const QString& b : sure)
            EXPECT_TRUE(got.contains(b))
                << b.toStdString() << " in " << got.join(' ').toStdString();
        EXPECT_FALSE(sure.isEmpty());
        std::printf("%s: %lld beeps scheduled, clock ±%.3f ms\n", when,
                    static_cast<long long>(got.size()), r->uncertainty);
    };
    checkBeeps("before the start");
    // Each beep stands in the audio clock as far ahead as on the estimated server clock.
    EXPECT_EQ(browser.evaluate(QStringLiteral(
                  "(() => { const e = startseite.estimate(); const now = startseite.audioNow(); "
                  "return startseite.beeps().every(b => Math.abs((b.serverMs - e.serverMs) / 1000 "
                  "- (b.audioTime - now)) < 0.1); })()")),
              QJsonValue(true));

    // Past 101's start (and the moment the page holds him): 102 is next, 103 and 104 after him.
    ticks.advance(6000);
    EXPECT_TRUE(shows(QStringLiteral("document.getElementById('start-nr').textContent === '102'"),
                      "the next rider after the start"))
        << textOf("start-nr").toStdString();
    EXPECT_EQ(textOf("start-name"), "<b>Ben</b> Kurz");
    checkBeeps("the next rider");
    const QString keep = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        ASSERT_TRUE(browser.setViewport(1024, 768, false));
        QFile file(QDir(keep).filePath(QStringLiteral("start-tablet.png")));
        const QByteArray png = browser.screenshot();
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
    }
    expectNoProblems();
}

// The results: a rider not yet started shows his planned start where his start will stand, one
// who left 2 s before his plan the mark "Frühstart −2,0 s"; one in time none.
TEST_F(StartPages, TheResultsShowPlannedStartsAndAnEarlyStart) {
    plan(StartMode::Planned);
    ticks.set(race.plannedStartOf("102")->tick - 2000);
    race.departureAt(ticks.now());
    ticks.set(race.plannedStartOf("102")->tick);
    race.scheduleDue();
    ticks.set(race.plannedStartOf("103")->tick + 100);
    race.departureAt(ticks.now());
    ASSERT_TRUE(browser.open(url("/"))) << browser.error().toStdString();
    const QString starts = QStringLiteral(
        "[...document.querySelectorAll('#protokoll tbody tr')].map(r => r.cells[1].textContent "
        "+ '=' + r.querySelector('td.split').textContent + (r.querySelector('td.split.geplant') "
        "? ' geplant' : '')).join('|')");
    // 101 and 102 on the course (started by the plan); 103 and 104 wait for theirs.
    EXPECT_TRUE(shows(QStringLiteral("%1 === %2")
                          .arg(starts, js("101=0,00|102=15,00Frühstart −2,0 s|103=10:30:42 geplant|"
                                          "104=10:30:57 geplant")),
                      "planned starts and the early start"))
        << browser.evaluate(starts).value_or(QJsonValue()).toString().toStdString();
    expectNoProblems();
}

// The benchmark's clock probe, on a server of the test's thread with the probe enabled: /start
// answers it at once with its estimate, which lies within the uncertainty it shows of the server's
// clock between the probe and the answer; the results page keeps no estimate, answers none, and
// does not take the probe for a snapshot.
TEST(LiveClockProbe, TheStartPageAnswersWithItsEstimateAndTheResultsPageLeavesIt) {
    if (HeadlessChromium::executable().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
    FakeTickCounter ticks{500000};
    ticks.followRealTime();
    LiveServer server(ticks);
    std::vector<LiveServer::ProbeAnswer> heard;
    server.enableClockProbes([&](const LiveServer::ProbeAnswer& a) { heard.push_back(a); });
    LiveSnapshot snapshot;
    snapshot.rows.push_back(
        {"1", "77", "1,00", "0,00", LiveSnapshot::State::Finished, 1000, {}, {}, {}});
    snapshot.upcoming.push_back({"7", "Eva", "10:00:00", tickDiff(ticks.now(), -60000)});
    server.publish(snapshot);
    const quint16 port = freePort();
    ASSERT_EQ(server.listenOn(port, QHostAddress::LocalHost), QString());
    HeadlessChromium browser;
    ASSERT_TRUE(browser.start()) << browser.error().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    ASSERT_TRUE(browser.open(base + "/start")) << browser.error().toStdString();
    ASSERT_TRUE(browser.waitUntil(QStringLiteral("startseite.estimate() !== null")))
        << browser.error().toStdString();
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(server.probeClocks(), 1);
        ASSERT_TRUE(processUntil([&] { return heard.size() > i; })) << "probe " << i;
        const LiveServer::ProbeAnswer& a = heard[i];
        const double sent = double(a.sentUs) / 1000;
        const double received = double(a.receivedUs) / 1000;
        ASSERT_LE(sent, received);
        EXPECT_GT(a.uncertaintyMs, 0);
        EXPECT_LE(std::abs(a.estimateMs - (sent + received) / 2),
                  a.uncertaintyMs + (received - sent) / 2)
            << "estimate " << a.estimateMs << " between " << sent << " and " << received;
    }

    ASSERT_TRUE(browser.open(base + "/")) << browser.error().toStdString();
    const QString shown = QStringLiteral("document.querySelector('#protokoll td.nr') !== null && "
                                         "document.querySelector('#protokoll td.nr').textContent "
                                         "=== '77'");
    ASSERT_TRUE(browser.waitUntil(shown)) << browser.error().toStdString();
    ASSERT_TRUE(processUntil([&] { return server.webSocketClients() == 1; }));
    ASSERT_EQ(server.probeClocks(), 1);
    processUntil([] { return false; }, 300);
    EXPECT_EQ(heard.size(), 5u) << "the results page answered a probe";
    EXPECT_EQ(browser.evaluate(shown), QJsonValue(true)) << "the table is still shown";
    EXPECT_EQ(server.webSocketClients(), 1);
    EXPECT_TRUE(browser.problems().isEmpty())
        << browser.problems().join(QLatin1Char('\n')).toStdString();
}
