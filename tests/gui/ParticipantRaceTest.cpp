// A time trial of a participant list through the real window: the list loaded by the start-list
// button, riders started and stopped by key, and their names, clubs and categories read back
// where results are read: the window, the live pages, the report and the CSV.

#include "base/FileEncoding.h"
#include "gui/RaceWindow.h"
#include "gui/widgets/ElidedLabel.h"
#include "support/LiveProtocol.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {
// UTF-8 with its mark, as a spreadsheet saves it: umlauts, a Polish name, a club with a comma in
// quotes, two categories.
constexpr const char* kList = "\xEF\xBB\xBFNr.;Vorname;Nachname;Verein;Klasse\r\n"
                              "101;Anna;Berg;\"RV Berg, Tal e.V.\";Damen\r\n"
                              "102;\xC5\x81ukasz;\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87;KS Krak\xC3\xB3w;"
                              "Herren\r\n"
                              "103;J\xC3\xB6rg;M\xC3\xBCller;RC S\xC3\xBC"
                              "d;Herren\r\n"
                              "104;Eva;\xC3\x96lz;\"RV Berg, Tal e.V.\";Damen\r\n";
const std::string kPolish = "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87";

class ParticipantRace : public WindowFixture {
protected:
    ParticipantRace() : WindowFixture(100000) {}

    void open() {
        FakeRegistry::Values& stored = storeSettingsWithLivePort(livePort);
        stored["finishassign"] = 0;
        stored["eventname"] = std::string("Bergzeitfahren Süd");
        startActiveSession(services(dir.filePath(QStringLiteral("T"))));
    }
    std::string shownName() {
        return form->findChild<ElidedLabel*>(QStringLiteral("riderNameLabel"))
            ->text()
            .toStdString();
    }
    std::string fileText(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? fromFileEncoding(f.readAll().toStdString())
                                           : std::string();
    }

    quint16 livePort = freeLoopbackPort();
};
} // namespace

TEST_F(ParticipantRace, NamesAndCategoryPlacesReachTheWindowThePagesTheReportAndTheCsv) {
    open();
    const QString list = dir.filePath(QStringLiteral("teilnehmer.csv"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kList);
    }
    dialogs.openAnswers = {list};
    QTest::mouseClick(ui->loadListButton, Qt::LeftButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(shownName(), "Anna Berg");

    // Four starts a second apart by F5, then the finishes by F9 in the order 102, 101, 104, 103
    // (an overtake: 102 is given his time by number).
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_F5);
        ticks.advance(1000);
    }
    // The operator clicks the first runner's row (after the last start the spare row is
    // selected, where Enter would start).
    const QRect first = ui->protocolGrid->visualRect(
        ui->protocolGrid->model()->index(0, ProtocolTable::kColNumber));
    QTest::mouseClick(ui->protocolGrid->viewport(), Qt::LeftButton, {}, first.center());
    ticks.advance(56000); // 101 has run 60 s
    type("102");          // 59,00
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, 1), "59,00");
    EXPECT_EQ(shownName(), "Anna Berg") << "the next finisher: the earliest starter still out";
    ticks.advance(2000);
    key(Qt::Key_F9); // 101: 1.02,00
    ticks.advance(1000);
    key(Qt::Key_F9); // 103: 1.01,00
    EXPECT_EQ(shownName(), "Eva \xC3\x96lz");

    // The live pages: the event, names, and each rider's place in his category.
    const QJsonObject json = liveProtocolWhen(livePort, [](const QJsonObject& j) {
        return !liveRowOf(j, "103")["time"].toString().isEmpty();
    });
    EXPECT_EQ(json["event"].toString().toStdString(), "Bergzeitfahren Süd");
    EXPECT_EQ(liveRowOf(json, "102")["name"].toString().toStdString(), kPolish);
    EXPECT_EQ(liveRowOf(json, "101")["club"].toString().toStdString(), "RV Berg, Tal e.V.");
    EXPECT_EQ(liveRowOf(json, "101")["categoryPlace"].toInt(), 1) << "third over all, first Dame";
    EXPECT_EQ(liveRowOf(json, "103")["categoryPlace"].toInt(), 2);
    EXPECT_EQ(liveRowOf(json, "104")["categoryPlace"].toInt(), 0) << "still on the course";

    // The report: the event heads it, a section per category with its own places.
    QTest::mouseClick(ui->htmlButton, Qt::LeftButton);
    ASSERT_EQ(shell.opened.size(), 1U);
    const std::string page = fileText(shell.opened[0]);
    EXPECT_NE(page.find("Bergzeitfahren Süd"), std::string::npos);
    const std::size_t damen = page.find("Damen");
    const std::size_t herren = page.find("Herren");
    ASSERT_NE(damen, std::string::npos);
    ASSERT_NE(herren, std::string::npos);
    EXPECT_NE(page.find("&#321;ukasz"), std::string::npos) << "the Polish letter as a reference";
    EXPECT_NE(page.find("Anna Berg"), std::string::npos);

    // The CSV: Name, Verein, Klasse after "Nr."; the club's comma is no separator there.
    const QString csv = dir.filePath(QStringLiteral("ergebnis.csv"));
    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{csv, 1}};
    QTest::mouseClick(ui->saveButton, Qt::LeftButton);
    const std::string text = fileText(csv);
    EXPECT_NE(text.find("Nr.;Name;Verein;Klasse"), std::string::npos) << text;
    EXPECT_NE(text.find("3;101;Anna Berg;RV Berg, Tal e.V.;Damen;1.02,00"), std::string::npos)
        << text;
    EXPECT_TRUE(errors.empty()) << errors.front();
}
