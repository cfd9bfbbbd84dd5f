/*
 * Runs the main window's save, load, report and office commands against fake dialogs, shell,
 * registry and office, in a temporary folder. race() fills the protocol, a test sets the answers
 * the fakes will give, triggers the command and checks what was written, shown or logged. Office
 * tests build the window with a fake automation and a fake cursor that share one log, so the order
 * of their calls can be checked.
 */
#include "app/Cp1252.h"
#include "app/RaceTimerApplication.h"
#include "app/TFormMain.h"
#include "app/TSortGrid.h"
#include "reports/ProtocolFile.h"
#include "support/CurrentDirScope.h"
#include "support/FakeAutomation.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// Returns "<missing>" for a file that cannot be opened, so that it differs from an empty one. Two
// unreadable files compare equal, so a comparison needs a check of one file's content beside it.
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
        // Without an extension: the files the tests look for take this name, such as T.doc for the
        // template, T.html for the report and T.txt for the autosave.
        exe = ToCp1252(dir.filePath(QStringLiteral("T")));
        makeForm();
    }
    void makeForm() {
        // The old window goes before the new one is built; assigning alone would construct the
        // second while the first still lives. Callers that need a filled protocol run race()
        // again.
        form.reset();
        form = std::make_unique<TFormMain>(services(exe));
    }
    // Three starters, two finished.
    void race() {
        for (int i = 0; i < 3; ++i) {
            form->race().mStartClick();
            ticks.advance(1000);
        }
        form->table().SelectRow(1);
        form->race().mStopClick();
        ticks.advance(500);
        // No row is selected again: for this to finish a second competitor, the stop before it
        // must have left a running one selected.
        form->race().mStopClick();
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    std::string exe;
};
} // namespace

TEST_F(ProtocolCommands, ExportButtonsFollowTheProtocolPrinterAndTemplate) {
    EXPECT_FALSE(form->sbSave->isEnabled());
    race();
    EXPECT_TRUE(form->sbSave->isEnabled());
    EXPECT_TRUE(form->sbHTML->isEnabled());
    EXPECT_TRUE(form->sbExcel->isEnabled());
    EXPECT_FALSE(form->sbPrint->isEnabled()) << "no printer";
    EXPECT_FALSE(form->sbWord->isEnabled()) << "no template";

    shell.printerNames = {"Laser"};
    QFile(path("T.doc")).open(QIODevice::WriteOnly);
    makeForm();
    race();
    EXPECT_TRUE(form->sbPrint->isEnabled());
    EXPECT_TRUE(form->sbWord->isEnabled());
}

TEST_F(ProtocolCommands, SaveOffersTheTypesAndWritesTheChosenOne) {
    race();
    const QString sub = path("results");
    QDir().mkpath(sub);
    // The number beside a path is the chosen type, counted from 1 in the filter list: 4 is the
    // text file, 1 the csv file.
    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{ToCp1252(sub + "/lauf1.txt"), 4},
                           FakeFileDialogs::SaveChoice{ToCp1252(sub + "/lauf1.csv"), 1}};
    form->sbSaveClick();
    form->sbSaveClick();
    ASSERT_EQ(dialogs.saves.size(), 2u);
    const auto& first = dialogs.saves[0];
    EXPECT_EQ(first.folder, ToCp1252(dir.path()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d$"))
                    .match(FromCp1252(first.defaultName))
                    .hasMatch())
        << first.defaultName;
    EXPECT_EQ(first.nameFilters,
              (std::vector<std::string>{"MS Excel (*.csv)", "MS Word (*.doc)", "Webseite (*.html)",
                                        "Textdatei (*.txt)"}));
    // Before any choice the Word type, number 2, is offered. The second dialog then offers 4, the
    // first one's answer, and it is the second answer, 1, that ends up in the registry.
    EXPECT_EQ(first.filterIndex, 2);
    EXPECT_EQ(dialogs.saves[1].filterIndex, 4) << "the chosen type stays selected";
    EXPECT_EQ(dialogs.saves[1].folder, ToCp1252(sub)) << "the dialog went to that folder";
    EXPECT_EQ(QDir::currentPath(), sub);

    // rfind with position 0 can match at the start alone, so this asks whether the text begins
    // with the heading line.
    EXPECT_EQ(readFile(sub + "/lauf1.txt").rfind("GenerelSettings,0\r\n", 0), 0u);
    EXPECT_EQ(readFile(sub + "/lauf1.csv").rfind("Platz;Nr.;Zeit;Split;\r\n", 0), 0u);
    EXPECT_TRUE(dialogs.errorBoxes.empty());

    // Autosave at shutdown lands in the folder last chosen, and the type is stored.
    form->FormDestroy();
    // The autosave uses the program's name in the current folder, which the save dialog moved to
    // sub. The text file checked above is known to exist, so "<missing>" cannot make both sides
    // equal.
    EXPECT_EQ(readFile(sub + "/T.txt"), readFile(sub + "/lauf1.txt"));
    const auto& stored = registry.keys[{RegistryHive::CurrentUser, "software\\t"}];
    EXPECT_EQ(std::get<std::int32_t>(stored.at("filterind")), 1);
}

TEST_F(ProtocolCommands, LoadBringsAProtocolBackAndRefusesAMalformedOne) {
    race();
    ASSERT_FALSE(SaveProtocolFile(form->table(), form->protocolFileSettings(), path("lauf.txt")));
    // Copies of the texts, header row included, because the window that owns the table is
    // destroyed before the comparison.
    const std::vector<ProtocolTable::Row> before = [&] {
        std::vector<ProtocolTable::Row> rows;
        for (int r = 0; r < form->table().RowCount(); ++r)
            rows.push_back(form->table().RowTexts(r));
        return rows;
    }();

    makeForm();
    dialogs.openAnswers = {ToCp1252(path("lauf.txt"))};
    form->sbLoadClick();
    ASSERT_EQ(form->table().RowCount(), static_cast<int>(before.size()));
    for (int r = 0; r < form->table().RowCount(); ++r)
        EXPECT_EQ(form->table().RowTexts(r), before[static_cast<std::size_t>(r)]) << r;
    EXPECT_TRUE(form->sbSave->isEnabled());
    EXPECT_TRUE(form->SortGrid1->isColumnHidden(4));

    QFile bad(path("kaputt.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A saved file begins with "GenerelSettings,0"; without the comma and the number the load has
    // to fail, and it must do so without changing the table.
    bad.write("GenerelSettings\r\n");
    bad.close();
    dialogs.openAnswers = {ToCp1252(path("kaputt.txt"))};
    form->sbLoadClick();
    ASSERT_EQ(dialogs.errorBoxes.size(), 1u);
    EXPECT_NE(dialogs.errorBoxes[0].text.find("kaputt.txt"), std::string::npos);
    EXPECT_EQ(form->table().RowCount(), static_cast<int>(before.size())) << "protocol kept";
}

TEST_F(ProtocolCommands, ReportOpensOrPrintsAndAFailedWriteOpensNothing) {
    race();
    shell.printerNames = {"Laser"};
    // The argument decides what follows the writing of the report: 0 opens it, 1 prints it.
    form->sbHTMLClick(0);
    form->show();
    form->activateWindow();
    // Qt delivers a shortcut such as Alt+D to the active window, so the key is sent once the
    // window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_D, Qt::AltModifier);
    form->sbHTMLClick(1);
    const std::string report = ToCp1252(path("T.html"));
    EXPECT_EQ(shell.opened, std::vector<std::string>{report});
    EXPECT_EQ(shell.printed, std::vector<std::string>(2, report)) << "Alt+D prints too";
    EXPECT_EQ(readFile(path("T.html")).rfind("<HTML>\r\n", 0), 0u);

    QFile::remove(path("T.html"));
    // A folder of the same name cannot be opened as a file for writing, which makes the failure
    // independent of user rights.
    QDir().mkdir(path("T.html")); // the report cannot be written
    form->sbHTMLClick(0);
    EXPECT_EQ(dialogs.errorBoxes.size(), 1u);
    EXPECT_EQ(shell.opened.size(), 1u);
}

TEST_F(ProtocolCommands, AFailedAutosaveIsShown) {
    // The folder blocks the autosave's file name, so writing at shutdown fails; the message must
    // reach the error box though the window is closing.
    QDir().mkdir(path("T.txt"));
    form->FormDestroy();
    ASSERT_EQ(dialogs.errorBoxes.size(), 1u);
    EXPECT_EQ(dialogs.errorBoxes[0].caption, "Error");
    EXPECT_EQ(dialogs.errorBoxes[0].text, "Can't write to file:\rT.txt");
}

TEST_F(ProtocolCommands, OfficeButtonsAndTheWordTypeReachTheOfficeExports) {
    FakeAutomation office;
    FakeScreenCursor cursor(office.log);
    form.reset();
    form = std::make_unique<TFormMain>(FormServices{ticks,
                                                    shell,
                                                    help,
                                                    question,
                                                    registry,
                                                    dialogs,
                                                    serialLine,
                                                    exe,
                                                    {},
                                                    nullptr,
                                                    &office,
                                                    &cursor});
    race();
    QFile(path("T.doc")).open(QIODevice::WriteOnly);
    form->updateExportButtons();
    ASSERT_TRUE(form->sbWord->isEnabled());

    QTest::mouseClick(form->sbExcel, Qt::LeftButton);
    ASSERT_FALSE(office.log.lines.empty());
    // A running instance is asked for before anything else is done.
    EXPECT_EQ(office.log.lines.front(), "getActive Excel.Application");

    office.log.lines.clear();
    const std::string target = ToCp1252(path("lauf.doc"));
    dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{target, 2}};
    form->sbSaveClick();
    const auto& lines = office.log.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Word.Basic.FileSaveAs(\"" + target + "\")"),
              lines.end());
    EXPECT_EQ(lines.back(), "cursor default");
}

namespace {
// The main window with the fake office, the program in its own folder "prog" and the user's data
// folder "data"; the save dialog answers with a Word document.
class OfficeCommands : public ProtocolCommands {
protected:
    // The base builds a window with the executable in the top folder; it is replaced because the
    // template search needs separate program and data folders. race() comes last, as the protocol
    // belongs to the window.
    void SetUp() override {
        ProtocolCommands::SetUp();
        ASSERT_TRUE(QDir().mkpath(path("prog")));
        ASSERT_TRUE(QDir().mkpath(path("data")));
        exe = ToCp1252(path("prog/T"));
        form.reset();
        FormServices s = services(exe);
        s.automation = &office;
        s.cursor = &cursor;
        s.dataFolder = path("data");
        form = std::make_unique<TFormMain>(s);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        race();
    }
    static void touch(const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The save dialog's Word type, through the button as the operator uses it.
    void saveAsWord(const std::string& target) {
        dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{target, 2}};
        QTest::mouseClick(form->sbSave, Qt::LeftButton);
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
} // namespace

// The template beside the program comes first; the user's own in the data folder serves where
// none lies beside the program (a folder the user cannot write), also when put there while the
// program runs.
TEST_F(OfficeCommands, WordTemplateBesideTheProgramElseInTheUsersDataFolder) {
    const std::string beside = ToCp1252(path("prog/T.doc"));
    const std::string own = ToCp1252(path("data/T.doc"));
    // With no template in either folder the path beside the program is returned, so a returned
    // path does not mean that the file exists.
    EXPECT_EQ(form->WordTemplatePath(), beside) << "none anywhere";
    EXPECT_FALSE(form->sbWord->isEnabled());

    touch(path("data/T.doc"));
    // Enabling the button happens in this call. WordTemplatePath, by contrast, looks at the
    // folders when it is called, which is why no update is needed after the second touch.
    form->updateExportButtons();
    EXPECT_EQ(form->WordTemplatePath(), own);
    ASSERT_TRUE(form->sbWord->isEnabled());
    QTest::mouseClick(form->sbWord, Qt::LeftButton);
    EXPECT_EQ(opened(), std::vector<std::string>{"Word.Basic.FileOpen(\"" + own + "\")"});

    touch(path("prog/T.doc"));
    EXPECT_EQ(form->WordTemplatePath(), beside);
    office.log.lines.clear();
    QTest::mouseClick(form->sbWord, Qt::LeftButton);
    EXPECT_EQ(opened(), std::vector<std::string>{"Word.Basic.FileOpen(\"" + beside + "\")"});
    EXPECT_TRUE(errors.empty());
}

// The save dialog's Word type says when it wrote no document, and why.
TEST_F(OfficeCommands, WordSaveThatWritesNothingSaysWhy) {
    const std::string target = ToCp1252(path("lauf.doc"));
    const std::string notWritten = "Das Word-Dokument " + target + " wurde nicht geschrieben: ";

    saveAsWord(target);
    EXPECT_EQ(errors,
              std::vector<std::string>{notWritten + "Die Vorlage " + ToCp1252(path("prog/T.doc")) +
                                       " oder " + ToCp1252(path("data/T.doc")) + " fehlt."});
    EXPECT_TRUE(office.log.lines.empty()) << "no office started without a template";

    touch(path("data/T.doc"));
    struct Case {
        const char* what;
        bool installed;
        std::optional<std::string> failOn;
        std::vector<std::string> errors;
    };
    // Each case sets installed and failOn anew, so the order of the cases does not matter. The
    // refused save fails at the logged FileSaveAs call, and its message gets a full stop: "Keine
    // Berechtigung" becomes "Keine Berechtigung."
    const std::vector<Case> cases{
        {"written", true, std::nullopt, {}},
        {"no word processor",
         false,
         std::nullopt,
         {notWritten + "Server nicht installiert. Installieren Sie dazu LibreOffice Writer mit der "
                       "Python-Anbindung (Pakete libreoffice-writer und python3-uno)."}},
        {"save refused",
         true,
         "Word.Basic.FileSaveAs(\"" + target + "\")",
         {notWritten + "Keine Berechtigung."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        office.log.lines.clear();
        office.installed = c.installed;
        office.log.failOn = c.failOn;
        office.log.failMessage = "Keine Berechtigung";
        saveAsWord(target);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(office.log.lines.back(), "cursor default");
    }
}

// Where no spreadsheet is installed, its button says once what to install.
TEST_F(OfficeCommands, SpreadsheetButtonWithoutASpreadsheetSaysOnceWhatToInstall) {
    office.installed = false;
    for (int click = 0; click < 3; ++click)
        QTest::mouseClick(form->sbExcel, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    // The bytes are Windows-1252: \xFC is ü, \x84 and \x93 are the German quotation marks. The
    // literal is split after \x84 because the letters D and a of "Datei" are hex digits and would
    // be taken into the escape.
    EXPECT_EQ(errors[0], "Keine Tabellenkalkulation f\xFCr \x84"
                         "Datei in MS Excel\x93: Server nicht installiert. Installieren Sie dazu "
                         "LibreOffice Calc mit der Python-Anbindung (Pakete libreoffice-calc und "
                         "python3-uno).");
    // Three clicks give three attempts to create the spreadsheet but one message: what is held
    // back is the repeated message, not the attempt.
    EXPECT_EQ(
        std::count(office.log.lines.begin(), office.log.lines.end(), "create Excel.Application"),
        3);
}
