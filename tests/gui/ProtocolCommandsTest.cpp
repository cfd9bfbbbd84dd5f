#include "app/ProtocolPanelCommands.h"
#include "display/ClockFace.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "gui/widgets/ClockPanel.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ProtocolGrid.h"
#include "reports/CsvFile.h"
#include "reports/HtmlReport.h"
#include "reports/ProtocolFile.h"
#include "reports/WordExport.h"
#include "support/CurrentDirScope.h"
#include "support/FakeAutomation.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "support/FileModes.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
void writeBytes(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

std::string readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// The main window in a folder of its own, with the executable "beside" it there.
class ProtocolCommands : public WindowFixture {
protected:
    ProtocolCommands() : WindowFixture(5000) {}
    void SetUp() override {
        WindowFixture::SetUp();
        exe = dir.filePath(QStringLiteral("T"));
        makeForm();
    }
    void makeForm() {
        closeSession();
        startSession(services(exe));
    }
    // Three starters, two finished.
    void race() {
        for (int i = 0; i < 3; ++i) {
            session->race().start();
            ticks.advance(1000);
        }
        session->table().selectRow(1);
        session->race().stop();
        ticks.advance(500);
        session->race().stop();
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Office exports run on a thread of their own: until the end of the running one is handed
    // back to the window.
    void waitForOfficeExport() {
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !session->commands().officeExportRunning(); }, 10000));
    }

    QString exe;
};
} // namespace

TEST_F(ProtocolCommands, ExportButtonsFollowTheProtocolPrinterAndTemplate) {
    EXPECT_FALSE(ui->saveButton->isEnabled());
    race();
    EXPECT_TRUE(ui->saveButton->isEnabled());
    EXPECT_TRUE(ui->htmlButton->isEnabled());
    EXPECT_TRUE(ui->spreadsheetButton->isEnabled());
    EXPECT_FALSE(ui->printButton->isEnabled()) << "no printer";
    EXPECT_FALSE(ui->wordButton->isEnabled()) << "no template";

    shell.printerNames = {"Laser"};
    QFile(path("T.doc")).open(QIODevice::WriteOnly);
    makeForm();
    race();
    EXPECT_TRUE(ui->printButton->isEnabled());
    EXPECT_TRUE(ui->wordButton->isEnabled());
}

TEST_F(ProtocolCommands, SaveOffersTheTypesAndWritesTheChosenOne) {
    race();
    const QString sub = path("results");
    QDir().mkpath(sub);
    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{sub + "/lauf1.txt", 4},
                           FakeFileDialogs::SaveChoice{sub + "/lauf1.csv", 1}};
    session->commands().saveProtocol();
    session->commands().saveProtocol();
    ASSERT_EQ(dialogs.saves.size(), 2u);
    const auto& first = dialogs.saves[0];
    EXPECT_EQ(first.folder, dir.path());
    EXPECT_EQ(first.defaultName, "2024-05-01-09-05") << "the wall clock's time as the name";
    EXPECT_EQ(first.nameFilters,
              (std::vector<std::string>{"MS Excel (*.csv)", "MS Word (*.doc)", "Webseite (*.html)",
                                        "Textdatei (*.txt)"}));
    EXPECT_EQ(first.filterIndex, 2);
    EXPECT_EQ(dialogs.saves[1].filterIndex, 4) << "the chosen type stays selected";
    EXPECT_EQ(dialogs.saves[1].folder, sub) << "the dialog went to that folder";
    EXPECT_EQ(QDir::currentPath(), sub);

    EXPECT_EQ(readFile(sub + "/lauf1.txt").rfind("GenerelSettings,0\r\n", 0), 0u);
    EXPECT_EQ(readFile(sub + "/lauf1.csv").rfind("Platz;Nr.;Zeit;Split;\r\n", 0), 0u);
    EXPECT_TRUE(dialogs.errorBoxes.empty());

    // Autosave at shutdown lands in the folder last chosen, and the type is stored.
    session->shutDown();
    EXPECT_EQ(readFile(sub + "/T.txt"), readFile(sub + "/lauf1.txt"));
    const auto& stored = registry.keys[{RegistryHive::CurrentUser, "software\\t"}];
    EXPECT_EQ(std::get<std::int32_t>(stored.at("filterind")), 1);
}

TEST_F(ProtocolCommands, LoadBringsAProtocolBackAndRefusesAMalformedOne) {
    race();
    ASSERT_FALSE(
        saveProtocolFile(session->table(), session->protocolFileSettings(), path("lauf.txt")));
    const std::vector<ProtocolTable::Row> before = [&] {
        std::vector<ProtocolTable::Row> rows;
        for (int r = 0; r < session->table().rowCount(); ++r)
            rows.push_back(session->table().rowTexts(r));
        return rows;
    }();

    makeForm();
    dialogs.openAnswers = {path("lauf.txt")};
    session->commands().loadProtocol();
    ASSERT_EQ(session->table().rowCount(), static_cast<int>(before.size()));
    for (int r = 0; r < session->table().rowCount(); ++r)
        EXPECT_EQ(session->table().rowTexts(r), before[static_cast<std::size_t>(r)]) << r;
    EXPECT_TRUE(ui->saveButton->isEnabled());
    EXPECT_TRUE(ui->protocolGrid->isColumnHidden(ProtocolTable::kColTick));

    QFile bad(path("kaputt.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("GenerelSettings\r\n");
    bad.close();
    dialogs.openAnswers = {path("kaputt.txt")};
    session->commands().loadProtocol();
    ASSERT_EQ(dialogs.errorBoxes.size(), 1u);
    EXPECT_NE(dialogs.errorBoxes[0].text.find("kaputt.txt"), std::string::npos);
    EXPECT_EQ(session->table().rowCount(), static_cast<int>(before.size())) << "protocol kept";
}

// A protocol edited by hand whose first row's hidden tick cell is no number: it loads with the
// row named, and the table can still be selected, replaced and cleared.
TEST_F(ProtocolCommands, AGarbledTickIsReportedAndNeverBlocksTheTable) {
    race();
    const int winner = session->table().findRow(ProtocolTable::kColPlace, "1");
    ASSERT_GT(winner, 0);
    session->table().setCell(ProtocolTable::kColTick, winner, "12x");
    ASSERT_FALSE(
        saveProtocolFile(session->table(), session->protocolFileSettings(), path("hand.txt")));
    ASSERT_FALSE(
        saveProtocolFile(session->table(), session->protocolFileSettings(), path("other.txt")));

    makeForm();
    dialogs.openAnswers = {path("hand.txt")};
    session->commands().loadProtocol();
    ASSERT_EQ(session->table().getCell(ProtocolTable::kColTick, 1), "12x");
    ASSERT_EQ(dialogs.errorBoxes.size(), 1u);
    EXPECT_EQ(dialogs.errorBoxes[0].text,
              "Das Protokoll ist geladen, aber der verborgene Zeitwert in Zeile 1 ('12x') ist "
              "keine Zahl; diese Zeile kann weder gestartet noch gestoppt werden:\r" +
                  path("hand.txt").toStdString());
    EXPECT_FALSE(ui->stopButton->isEnabled());
    EXPECT_FALSE(ui->startButton->isEnabled());

    session->table().selectRow(2);
    session->table().selectRow(1);
    EXPECT_EQ(session->table().currentRow(), 1);
    session->table().selectRow(2);
    dialogs.openAnswers = {path("other.txt")};
    session->commands().loadProtocol();
    EXPECT_EQ(dialogs.errorBoxes.size(), 2u) << "the other file is reported for its own row";
    EXPECT_EQ(session->table().rowCount(), 5);

    session->table().selectRow(3);
    session->race().endRace();
    question.answers = {YesNoQuestion::kYes};
    session->race().reset();
    EXPECT_EQ(session->table().rowCount(), 2);
    EXPECT_EQ(session->table().rowTexts(1), ProtocolTable::Row{});
    EXPECT_TRUE(ui->startButton->isEnabled());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The program in a folder whose name Windows-1252 cannot hold, under a name with such a letter
// too: every path reaches the file system as it is, the caption shows the name as it is.
TEST_F(ProtocolCommands, PathsOutsideWindows1252StayPaths) {
    const QString folder = dir.filePath(QStringLiteral("Łódź"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString title = QStringLiteral("Zeit-ł");
    for (const QString& beside : {QStringLiteral("-hilfe.html"), QStringLiteral(".doc")}) {
        QFile f(folder + "/" + title + beside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    exe = folder + "/" + title;
    makeForm();
    EXPECT_EQ(form->windowTitle(), title + QStringLiteral(" 1.2"));
    EXPECT_EQ(session->applicationTitle(), title);
    session->openHelp();
    ASSERT_EQ(help.shown.size(), 1u);
    EXPECT_TRUE(QFileInfo(help.shown[0]).isFile()) << help.shown[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(session->wordTemplatePath()));

    race();
    const QString saved = folder + QStringLiteral("/lauf-ł.txt");
    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{saved, 4}};
    session->commands().saveProtocol();
    EXPECT_EQ(dialogs.saves.at(0).folder, folder) << "the dialog opens beside the program";
    ASSERT_TRUE(QFileInfo(saved).isFile());
    const int rows = session->table().rowCount();

    makeForm();
    dialogs.openAnswers = {saved};
    session->commands().loadProtocol();
    EXPECT_EQ(session->table().rowCount(), rows);
    session->shutDown();
    EXPECT_TRUE(dialogs.errorBoxes.empty()) << dialogs.errorBoxes[0].text;
    EXPECT_TRUE(QFileInfo(folder + "/" + title + ".txt").isFile()) << "the autosave";
}

TEST_F(ProtocolCommands, ReportOpensOrPrintsAndAFailedWriteOpensNothing) {
    race();
    shell.printerNames = {"Laser"};
    session->commands().openReport();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form, Qt::Key_D, Qt::AltModifier);
    session->commands().printReport();
    const QString report = path("T.html");
    EXPECT_EQ(shell.opened, std::vector<QString>{report});
    EXPECT_EQ(shell.printed, std::vector<QString>(2, report)) << "Alt+D prints too";
    EXPECT_EQ(readFile(path("T.html")).rfind("<HTML>\r\n", 0), 0u);

    QFile::remove(path("T.html"));
    QDir().mkdir(path("T.html")); // the report cannot be written
    session->commands().openReport();
    EXPECT_EQ(dialogs.errorBoxes.size(), 1u);
    EXPECT_EQ(shell.opened.size(), 1u);
}

// Through the window's buttons with a participant list loaded: the report (opened and printed,
// the same file) has a section per category headed by the event and the day, the CSV the names
// after "Nr."; both are for their owner only.
TEST_F(ProtocolCommands, ReportAndCsvNameTheRidersOfAParticipantList) {
    const ScopedUmask usual(022);
    const QString list = path("liste.txt");
    writeBytes(list, "101\r\n102\r\n103\r\n");
    dialogs.openAnswers = {list};
    QTest::mouseClick(ui->loadListButton, Qt::LeftButton);
    session->race().setParticipants(ParticipantList({
        {"101", "Anna Bäcker", "RSV Höhenberg", "Damen", ""},
        {"102", "Łukasz Żółć", "Berg, Tal e.V.", "Herren", ""},
        {"103", "Jörg Groß", "Berg, Tal e.V.", "Herren", ""},
    }));
    session->commands().setEventName("Kreismeisterschaft");
    race();
    shell.printerNames = {"Laser"};
    session->commands().refreshPrinters();
    session->updateExportButtons();

    QTest::mouseClick(ui->htmlButton, Qt::LeftButton);
    QTest::mouseClick(ui->printButton, Qt::LeftButton);
    const QString report = path("T.html");
    EXPECT_EQ(shell.opened, std::vector<QString>{report});
    EXPECT_EQ(shell.printed, std::vector<QString>{report}) << "the printout is the same page";
    const std::string page = readFile(report);
    std::size_t at = 0;
    for (const std::string& part :
         {std::string("<H2>Kreismeisterschaft &ndash; 01.05.2024</H2>\r\n"),
          std::string("<H3>Damen</H3>\r\n<PRE>\r\nPlatz Nr.     Name "),
          std::string("\r\n1     101     Anna B\xE4"
                      "cker              RSV H\xF6henberg          Damen        "),
          std::string("<H3>Herren</H3>\r\n"),
          std::string("\r\n1     102     &#321;ukasz &#379;\xF3&#322;&#263;              Berg, "
                      "Tal e.V.         Herren       "),
          std::string("\r\n-     103     J\xF6rg Gro\xDF                Berg, Tal e.V.         "
                      "Herren       ")}) {
        at = page.find(part, at);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << part << "\n" << page;
    }
    EXPECT_EQ(page.find("ohne Klasse"), std::string::npos) << "every rider has a category";
    EXPECT_EQ(modeOf(report), 0600);
    // The page for a look in a browser, when asked for.
    if (const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(report, shots + QStringLiteral("/report-names.html"));

    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{path("lauf.csv"), 1}};
    QTest::mouseClick(ui->saveButton, Qt::LeftButton);
    const std::string csv = readFile(path("lauf.csv"));
    EXPECT_EQ(csv.rfind("Platz;Nr.;Name;Verein;Klasse;Zeit;Split;\r\n", 0), 0u) << csv;
    // The protocol's places over all: 101 is second there, first in her category on the page.
    for (const char* row : {"2;101;Anna B\xE4"
                            "cker;RSV H\xF6henberg;Damen;",
                            "1;102;?ukasz ?\xF3??;Berg, Tal e.V.;Herren;",
                            "-;103;J\xF6rg Gro\xDF;Berg, Tal e.V.;Herren;;"})
        EXPECT_NE(csv.find(std::string("\r\n") + row), std::string::npos) << row << "\n" << csv;
    EXPECT_EQ(modeOf(path("lauf.csv")), 0600);
    EXPECT_TRUE(dialogs.errorBoxes.empty());
}

// Without participants the report and the CSV are written as before, with the usual mode.
TEST_F(ProtocolCommands, WithoutParticipantsTheFilesStayAsBefore) {
    const ScopedUmask usual(022);
    race();
    QTest::mouseClick(ui->htmlButton, Qt::LeftButton);
    EXPECT_EQ(readFile(path("T.html")), htmlReportText(session->table(), "T"));
    EXPECT_EQ(modeOf(path("T.html")), 0644);
    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{path("lauf.csv"), 1}};
    QTest::mouseClick(ui->saveButton, Qt::LeftButton);
    EXPECT_EQ(readFile(path("lauf.csv")), csvFileText(session->table()));
    EXPECT_EQ(modeOf(path("lauf.csv")), 0644);
}

TEST_F(ProtocolCommands, AFailedAutosaveIsShown) {
    QDir().mkdir(path("T.txt"));
    session->shutDown();
    ASSERT_EQ(dialogs.errorBoxes.size(), 1u);
    EXPECT_EQ(dialogs.errorBoxes[0].caption, "Error");
    EXPECT_EQ(dialogs.errorBoxes[0].text, "Can't write to file:\rT.txt");
}

// A symbolic link someone put in the current folder under the report's or the autosave's name
// is refused and named; its target stays as it was, and no old report is opened in its place.
TEST_F(ProtocolCommands, ALinkUnderTheReportsOrTheAutosavesNameIsRefused) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.filePath(QStringLiteral("target"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    race();
    ASSERT_TRUE(QFile::link(target, path("T.html")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("missing")), path("T.txt")));

    session->commands().openReport();
    session->commands().printReport();
    session->shutDown();

    const std::string link = "Die Datei ist eine symbolische Verknüpfung";
    ASSERT_EQ(dialogs.errorBoxes.size(), 3u);
    for (const ErrorBoxMessage& box : dialogs.errorBoxes)
        EXPECT_EQ(box.text.rfind(link, 0), 0u) << box.text;
    EXPECT_EQ(dialogs.errorBoxes[0].text.substr(dialogs.errorBoxes[0].text.size() - 7), "\rT.html");
    EXPECT_EQ(dialogs.errorBoxes[2].text.substr(dialogs.errorBoxes[2].text.size() - 6), "\rT.txt");
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(shell.printed.empty());
    EXPECT_EQ(readFile(target), "kept");
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{QStringLiteral("target")});
}

TEST_F(ProtocolCommands, OfficeButtonsAndTheWordTypeReachTheOfficeExports) {
    FakeAutomation office;
    FakeScreenCursor cursor(office.log);
    closeSession();
    SessionServices s = services(exe);
    s.automation = &office;
    s.cursor = &cursor;
    startSession(s);
    race();
    QFile(path("T.doc")).open(QIODevice::WriteOnly);
    session->updateExportButtons();
    ASSERT_TRUE(ui->wordButton->isEnabled());

    QTest::mouseClick(ui->spreadsheetButton, Qt::LeftButton);
    waitForOfficeExport();
    ASSERT_FALSE(office.log.lines.empty());
    EXPECT_EQ(office.log.lines.front(), "getActive Excel.Application");

    office.log.lines.clear();
    const QString target = path("lauf.doc");
    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{target, 2}};
    session->commands().saveProtocol();
    waitForOfficeExport();
    const auto& lines = office.log.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Word.Basic.FileSaveAs(\"" + target.toStdString() + "\")"),
              lines.end());
    EXPECT_EQ(lines.back(), "cursor default");
}

namespace {
// The main window with the fake office, the program in its own folder "prog" and the user's data
// folder "data"; the save dialog answers with a Word document.
class OfficeCommands : public ProtocolCommands {
protected:
    void SetUp() override {
        ProtocolCommands::SetUp();
        ASSERT_TRUE(QDir().mkpath(path("prog")));
        ASSERT_TRUE(QDir().mkpath(path("data")));
        exe = path("prog/T");
        closeSession();
        SessionServices s = services(exe);
        s.automation = &office;
        s.cursor = &cursor;
        s.dataFolder = path("data");
        startSession(s);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        race();
    }
    static void touch(const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The save dialog's Word type, through the button as the operator uses it.
    void saveAsWord(const QString& target) {
        dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{target, 2}};
        QTest::mouseClick(ui->saveButton, Qt::LeftButton);
        waitForOfficeExport();
    }
    std::vector<std::string> opened() const {
        std::vector<std::string> templates;
        for (const std::string& line : office.log.lines)
            if (line.rfind("Word.Basic.FileOpen(", 0) == 0)
                templates.push_back(line);
        return templates;
    }

    FakeAutomation office;
    FakeScreenCursor cursor{office.log};
};

// Lets a held office go on, also when the test stops early: the window's end waits for it.
auto releaseOnExit(AutomationLog& log) {
    return qScopeGuard([&log] { log.release(); });
}
} // namespace

// The template beside the program comes first; the user's own in the data folder serves where
// none lies beside the program (a folder the user cannot write), also when put there while the
// program runs.
TEST_F(OfficeCommands, WordTemplateBesideTheProgramElseInTheUsersDataFolder) {
    const QString beside = path("prog/T.doc");
    const QString own = path("data/T.doc");
    EXPECT_EQ(session->wordTemplatePath(), beside) << "none anywhere";
    EXPECT_FALSE(ui->wordButton->isEnabled());

    touch(path("data/T.doc"));
    session->updateExportButtons();
    EXPECT_EQ(session->wordTemplatePath(), own);
    ASSERT_TRUE(ui->wordButton->isEnabled());
    QTest::mouseClick(ui->wordButton, Qt::LeftButton);
    waitForOfficeExport();
    EXPECT_EQ(opened(),
              std::vector<std::string>{"Word.Basic.FileOpen(\"" + own.toStdString() + "\")"});

    touch(path("prog/T.doc"));
    EXPECT_EQ(session->wordTemplatePath(), beside);
    office.log.lines.clear();
    QTest::mouseClick(ui->wordButton, Qt::LeftButton);
    waitForOfficeExport();
    EXPECT_EQ(opened(),
              std::vector<std::string>{"Word.Basic.FileOpen(\"" + beside.toStdString() + "\")"});
    EXPECT_TRUE(errors.empty());
}

// The save dialog's Word type (the stored default) works on a fresh installation: without a
// template anywhere the document starts empty; with one the template is used. A save that writes
// nothing says so, and why.
TEST_F(OfficeCommands, WordSaveWorksWithoutATemplateAndSaysWhyWhenItWritesNothing) {
    const QString target = path("lauf.doc");
    const std::string notWritten =
        "Das Word-Dokument " + target.toStdString() + " wurde nicht geschrieben: ";
    struct Case {
        const char* what;
        bool installed;
        std::optional<std::string> failOn;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {"written", true, std::nullopt, {}},
        {"no word processor",
         false,
         std::nullopt,
         {notWritten + "Server nicht installiert. Installieren Sie dazu LibreOffice Writer mit der "
                       "Python-Anbindung (Pakete libreoffice-writer und python3-uno)."}},
        {"save refused",
         true,
         "Word.Basic.FileSaveAs(\"" + target.toStdString() + "\")",
         {notWritten + "Keine Berechtigung."}},
    };
    const std::string own = path("data/T.doc").toStdString();
    for (const bool withTemplate : {false, true}) {
        SCOPED_TRACE(withTemplate ? "the user's own template" : "no template anywhere");
        if (withTemplate)
            touch(path("data/T.doc"));
        const std::string documentStart = withTemplate ? "Word.Basic.FileOpen(\"" + own + "\")"
                                                       : std::string("Word.Basic.FileNew()");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            errors.clear();
            office.log.lines.clear();
            office.installed = c.installed;
            office.log.failOn = c.failOn;
            office.log.failMessage = "Keine Berechtigung";
            saveAsWord(target);
            EXPECT_EQ(errors, c.errors);
            const auto& lines = office.log.lines;
            EXPECT_EQ(lines.back(), "cursor default");
            if (!c.installed)
                continue;
            EXPECT_NE(std::find(lines.begin(), lines.end(), documentStart), lines.end());
            EXPECT_EQ(opened(), withTemplate ? std::vector<std::string>{documentStart}
                                             : std::vector<std::string>{});
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                "Word.Basic.FileSaveAs(\"" + target.toStdString() + "\")"),
                      lines.end());
        }
    }
}

// Where no spreadsheet is installed, its button says once what to install.
TEST_F(OfficeCommands, SpreadsheetButtonWithoutASpreadsheetSaysOnceWhatToInstall) {
    office.installed = false;
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(ui->spreadsheetButton, Qt::LeftButton);
        waitForOfficeExport();
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Keine Tabellenkalkulation für „Datei in MS Excel“: Server nicht "
                         "installiert. Installieren Sie dazu "
                         "LibreOffice Calc mit der Python-Anbindung (Pakete libreoffice-calc und "
                         "python3-uno).");
    EXPECT_EQ(
        std::count(office.log.lines.begin(), office.log.lines.end(), "create Excel.Application"),
        3);
}

namespace {
// The digits of both clocks as they stand.
std::vector<int> clockDigits(const WindowControls& ui) {
    std::vector<int> digits;
    for (int e = 0; e < kClockElementCount; ++e)
        if (ClockFace::isDigit(static_cast<ClockElement>(e)))
            digits.push_back(ui.clockPanel->face().element(static_cast<ClockElement>(e)).value);
    return digits;
}

int finishedRows(const ProtocolTable& table) {
    int n = 0;
    for (int r = 1; r < table.rowCount(); ++r)
        n += !table.getCell(ProtocolTable::kColTime, r).empty();
    return n;
}
} // namespace

// An office that takes its time (held by the fake until the test lets it go) leaves the window
// timing: F5 starts, F9 stops and the clocks run; the office buttons show the export running and
// take no second press; the export gets the protocol as it stood at the press.
TEST_F(OfficeCommands, AnExportThatTakesItsTimeLeavesTheWindowTiming) {
    touch(path("prog/T.doc"));
    session->updateExportButtons();
    ASSERT_TRUE(ui->wordButton->isEnabled());
    const QString wordTip = ui->wordButton->toolTip();
    const ProtocolContent atPress = session->table();
    office.log.holdOn = "create Word.Basic";
    const auto release = releaseOnExit(office.log);

    QTest::mouseClick(ui->wordButton, Qt::LeftButton);
    ASSERT_TRUE(office.log.waitUntilHeld(std::chrono::seconds(5)));
    EXPECT_TRUE(session->commands().officeExportRunning());
    EXPECT_TRUE(ui->wordButton->isChecked());
    EXPECT_EQ(ui->wordButton->toolTip(), wordTip + QString::fromUtf8(" (läuft)"));
    EXPECT_FALSE(ui->wordButton->isEnabled());
    EXPECT_FALSE(ui->spreadsheetButton->isEnabled());

    // A second press, also one that reaches the commands past the disabled buttons, does nothing.
    QTest::mouseClick(ui->wordButton, Qt::LeftButton);
    QTest::mouseClick(ui->spreadsheetButton, Qt::LeftButton);
    session->commands().openWordDocument();
    session->commands().openSpreadsheet();

    const int rows = session->table().rowCount();
    const int finished = finishedRows(session->table());
    ticks.advance(1230);
    keyToFocus(Qt::Key_F9);
    EXPECT_EQ(finishedRows(session->table()), finished + 1) << "F9 stopped the one on the course";
    ticks.advance(700);
    keyToFocus(Qt::Key_F5);
    EXPECT_EQ(session->table().rowCount(), rows + 1) << "F5 started a competitor";
    ASSERT_TRUE(ui->clockTimer->isActive());
    const std::vector<int> shown = clockDigits(*ui);
    ticks.advance(3456);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clockDigits(*ui) != shown; }, 2000))
        << "the clocks run";
    // Table changes while the export runs leave its buttons as they are.
    EXPECT_FALSE(ui->wordButton->isEnabled());
    EXPECT_TRUE(ui->wordButton->isChecked());

    const std::vector<std::string> whileHeld = office.log.snapshot();
    EXPECT_EQ(whileHeld.front(), "create Word.Basic");
    office.log.release();
    waitForOfficeExport();

    const auto& lines = office.log.lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "create Word.Basic"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Excel") != l.npos; }),
              0);
    ASSERT_NE(wordProtocolText(session->table()), wordProtocolText(atPress));
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Word.Basic.Insert(" + AutomationLog::show(wordProtocolText(atPress)) + ")"),
        lines.end())
        << "the protocol as it stood at the press";
    EXPECT_EQ(lines.back(), "cursor default");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cursor hourglass"), lines.end());
    EXPECT_FALSE(ui->wordButton->isChecked());
    EXPECT_EQ(ui->wordButton->toolTip(), wordTip);
    EXPECT_TRUE(ui->wordButton->isEnabled());
    EXPECT_TRUE(ui->spreadsheetButton->isEnabled());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A failure of an export that took its time is reported on the window's thread once it ends,
// with the same text as ever; the save dialog's Word type, while another export runs, says that
// it wrote nothing.
TEST_F(OfficeCommands, AFailureIsReportedWhenTheExportEnds) {
    touch(path("prog/T.doc"));
    session->updateExportButtons();
    office.installed = false;
    office.log.holdOn = "create Excel.Application";
    const auto release = releaseOnExit(office.log);
    QTest::mouseClick(ui->spreadsheetButton, Qt::LeftButton);
    ASSERT_TRUE(office.log.waitUntilHeld(std::chrono::seconds(5)));
    QTest::qWait(20);
    EXPECT_TRUE(errors.empty()) << "nothing to report before the end";

    const QString target = path("lauf.doc");
    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{target, 2}};
    QTest::mouseClick(ui->saveButton, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Das Word-Dokument " + target.toStdString() +
                             " wurde nicht geschrieben: Eine Ausgabe an die Textverarbeitung "
                             "oder Tabellenkalkulation läuft noch.");
    errors.clear();

    office.log.release();
    waitForOfficeExport();
    EXPECT_EQ(errors, std::vector<std::string>{
                          "Keine Tabellenkalkulation für „Datei in MS Excel“: Server nicht "
                          "installiert. Installieren Sie dazu "
                          "LibreOffice Calc mit der Python-Anbindung (Pakete libreoffice-calc und "
                          "python3-uno)."});
    EXPECT_FALSE(QFileInfo::exists(target));
}

// The end of the program with an export that does not end (an office that hangs in starting):
// the shutdown waits its while, then saves the protocol all the same; the export is left
// running, and what it still holds stays in place.
TEST_F(OfficeCommands, ShutdownWithAnExportThatDoesNotEndStillSavesTheProtocol) {
    office.log.holdOn = "getActive Excel.Application";
    const auto release = releaseOnExit(office.log);
    QTest::mouseClick(ui->spreadsheetButton, Qt::LeftButton);
    ASSERT_TRUE(office.log.waitUntilHeld(std::chrono::seconds(5)));

    session->shutDown();
    EXPECT_TRUE(session->commands().officeExportRunning());
    EXPECT_EQ(readFile(path("T.txt")).rfind("GenerelSettings,0\r\n", 0), 0u) << "the autosave";
    EXPECT_TRUE(dialogs.errorBoxes.empty());

    office.log.release();
    waitForOfficeExport();
    EXPECT_EQ(office.log.lines.back(), "release Excel.Application");
    EXPECT_TRUE(errors.empty()) << errors.front();
}
