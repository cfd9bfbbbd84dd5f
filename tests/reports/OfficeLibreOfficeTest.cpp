// The office exports against real LibreOffice, headless: the spreadsheet's cells read back from
// the running office, and the saved Word 97 document converted to text by LibreOffice itself.
// Each office gets a profile and a pipe of its own and is killed at the end. Skipped where
// LibreOffice or python3-uno is missing; the checks of the failure paths run everywhere.
#include "ExampleProtocol.h"
#include "FileTestUtil.h"
#include "platform/SystemAutomation.h"
#include "platform/linux/LibreOfficeAutomation.h"
#include "platform/qt/QtScreenCursor.h"
#include "reports/OfficeExports.h"
#include "support/CurrentDirScope.h"
#include "support/FakeAutomation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#ifndef RACETIMER_UNO_BRIDGE
#error "RACETIMER_UNO_BRIDGE names the bridge script beside the program"
#endif

namespace {

const QString kSystemPython = QStringLiteral("/usr/bin/python3");
constexpr int kOfficeTimeoutMs = 90000;

QString uniquePipeName() {
    static int counter = 0;
    return QStringLiteral("racetimer_test_%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

void killProcessGroup(qint64 leader) {
    if (leader > 0)
        ::kill(static_cast<pid_t>(-leader), SIGKILL);
}

bool pythonHasUno() {
    if (!QFileInfo::exists(kSystemPython))
        return false;
    QProcess python;
    python.start(kSystemPython, {QStringLiteral("-c"), QStringLiteral("import uno")});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// A profile that skips LibreOffice's graphics self-test of a first start, which takes seconds
// on a software-rendered headless display.
void seedProfile(const QString& profileDir, const QString& soffice) {
    const QString program = QFileInfo(soffice).canonicalFilePath();
    QFile registry(QFileInfo(program).absolutePath() +
                   QStringLiteral("/../share/registry/main.xcd"));
    if (!registry.open(QIODevice::ReadOnly))
        return;
    const auto match =
        QRegularExpression(QStringLiteral("ooSetupVersion\">\\s*<value>([^<]+)</value>"))
            .match(QString::fromUtf8(registry.readAll()));
    if (!match.hasMatch())
        return;
    ASSERT_TRUE(QDir().mkpath(profileDir + QStringLiteral("/user")));
    writeBytes(profileDir + QStringLiteral("/user/registrymodifications.xcu"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
               "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
               "<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
               "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>" +
                   match.captured(1).toStdString() + "</value></prop></item>\n</oor:items>\n");
}

class LibreOfficeExport : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty() || !pythonHasUno())
            GTEST_SKIP() << "LibreOffice or python3-uno is missing (scripts/install-deps.sh test "
                            "installs libreoffice-writer, libreoffice-calc, python3-uno)";
        LibreOfficeOptions options;
        options.python = kSystemPython;
        options.bridgeScript = QStringLiteral(RACETIMER_UNO_BRIDGE);
        options.soffice = soffice;
        options.pipeName = uniquePipeName();
        options.profileDir = path(QStringLiteral("profile"));
        options.headless = headless;
        options.connectTimeoutMs = kOfficeTimeoutMs;
        options.callTimeoutMs = kOfficeTimeoutMs;
        seedProfile(options.profileDir, soffice);
        automation = std::make_unique<LibreOfficeAutomation>(options);
    }

    void TearDown() override {
        if (!automation)
            return;
        try {
            automation->closeOffice();
        } catch (const AutomationError&) {
            // Gone already; the kill below makes sure.
        }
        for (const qint64 office : automation->startedOffices())
            killProcessGroup(office);
        automation.reset();
    }

    // Runs a second, short-lived office of its own on one file ("--convert-to").
    QString convert(const QString& file, const QString& target, const QString& outDir) {
        const QString profile = path(QStringLiteral("converter-profile"));
        seedProfile(profile, soffice);
        QProcess converter;
        // Its own process group, so that the office it starts goes with it.
        converter.setChildProcessModifier([] { ::setsid(); });
        converter.start(
            soffice,
            {QStringLiteral("--headless"), QStringLiteral("--norestore"),
             QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
             QStringLiteral("--convert-to"), target, QStringLiteral("--outdir"), outDir, file});
        const bool finished = converter.waitForFinished(kOfficeTimeoutMs);
        killProcessGroup(converter.processId() ? converter.processId() : 0);
        if (!finished) {
            converter.kill();
            converter.waitForFinished();
            ADD_FAILURE() << "soffice --convert-to did not finish";
        }
        return outDir + u'/' + QFileInfo(file).completeBaseName() + u'.' +
               target.section(u':', 0, 0);
    }

    // The template: a Word 97 document with a heading and a line, made by LibreOffice.
    QString makeTemplate() {
        const QString html = path(QStringLiteral("vorlage.html"));
        writeBytes(html, "<html><body><h1>Ergebnisliste</h1><p>Zweite Zeile</p></body></html>");
        const QString doc = convert(html, QStringLiteral("doc:MS Word 97"), dir.path());
        EXPECT_TRUE(QFileInfo::exists(doc));
        return doc;
    }

    // The document's text as LibreOffice writes it as plain text, line by line.
    std::vector<std::string> documentText(const QString& doc) {
        const QString outDir = path(QStringLiteral("text"));
        const QString txt = convert(doc, QStringLiteral("txt:Text (encoded):UTF8"), outDir);
        std::string text = readBytes(txt);
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

    QJsonArray openDocuments() {
        return automation->request(QJsonObject{{QStringLiteral("op"), QStringLiteral("inspect")}})
            .toObject()
            .value(QStringLiteral("documents"))
            .toArray();
    }

    // false: the office shows its windows, as for the operator.
    bool headless = true;
    QString soffice;
    std::unique_ptr<LibreOfficeAutomation> automation;
    QtScreenCursor cursor;
    ExampleRace example;
};

// The example protocol in the converted document: one line per table cell, rows in order,
// then the template's own text.
const std::vector<std::string> kExampleDocumentLines{
    "Platz",   "Nr.",     "Zeit",          "Split",       "",  "1",
    "12",      "58,91",   "30,00",         "58910",       "2", "7",
    "1.02,37", "0,00",    "62370",         "-",           "3", "",
    "1.00,00", "1060000", "Ergebnisliste", "Zweite Zeile"};

std::vector<std::vector<std::string>> stringTable(const QJsonValue& value) {
    std::vector<std::vector<std::string>> table;
    for (const QJsonValue& row : value.toArray()) {
        table.emplace_back();
        for (const QJsonValue& cell : row.toArray())
            table.back().push_back(cell.toString().toStdString());
    }
    return table;
}

} // namespace

TEST_F(LibreOfficeExport, SpreadsheetGetsEveryCellAsTextInAnUnsavedWorkbook) {
    QObject window;
    OfficeExports exports(*automation, cursor, &window);
    exports.openSpreadsheet(example.table);

    const QJsonArray documents = openDocuments();
    ASSERT_EQ(documents.size(), 1);
    const QJsonObject sheet = documents[0].toObject();
    EXPECT_EQ(sheet.value(QStringLiteral("kind")).toString(), QStringLiteral("spreadsheet"));
    EXPECT_EQ(stringTable(sheet.value(QStringLiteral("cells"))),
              (std::vector<std::vector<std::string>>{{"Platz", "Nr.", "Zeit", "Split"},
                                                     {"1", "12", "58,91", "30,00"},
                                                     {"2", "7", "1.02,37", "0.00"},
                                                     {"-", "3", "", "1.00,00"}}));
    // Numbers stay texts; only the running competitor's time is empty.
    EXPECT_EQ(stringTable(sheet.value(QStringLiteral("types"))),
              (std::vector<std::vector<std::string>>{{"TEXT", "TEXT", "TEXT", "TEXT"},
                                                     {"TEXT", "TEXT", "TEXT", "TEXT"},
                                                     {"TEXT", "TEXT", "TEXT", "TEXT"},
                                                     {"TEXT", "TEXT", "EMPTY", "TEXT"}}));
    EXPECT_EQ(sheet.value(QStringLiteral("optimalWidth")).toArray(),
              (QJsonArray{true, true, true, true}));
    EXPECT_EQ(sheet.value(QStringLiteral("url")).toString(), QString());
    EXPECT_TRUE(sheet.value(QStringLiteral("modified")).toBool());
    EXPECT_TRUE(window.findChildren<QObject*>().isEmpty());
}

// Umlauts and the euro sign reach the workbook as the letters they are.
TEST_F(LibreOfficeExport, SpreadsheetGetsUmlautsAndTheEuroSignAsTheyAre) {
    ProtocolTable table;
    fillTable(table, {{"1", "Jörg", "ä,1", "€ 5", "1"}, {"-", "", "", "", ""}});
    OfficeExports exports(*automation, cursor);
    exports.openSpreadsheet(table);

    const QJsonArray documents = openDocuments();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(stringTable(documents[0].toObject().value(QStringLiteral("cells"))),
              (std::vector<std::vector<std::string>>{{"Platz", "Nr.", "Zeit", "Split"},
                                                     {"1", "Jörg", "ä.1", "€ 5"}}));
}

TEST_F(LibreOfficeExport, SecondSpreadsheetExportUsesTheOfficeStartedByTheFirst) {
    EXPECT_THROW(automation->getActiveObject("Excel.Application"), AutomationError);
    OfficeExports exports(*automation, cursor);
    exports.openSpreadsheet(example.table);
    ASSERT_EQ(automation->startedOffices().size(), 1u);

    EXPECT_NE(automation->getActiveObject("Excel.Application"), nullptr);
    exports.openSpreadsheet(example.table);
    EXPECT_EQ(automation->startedOffices().size(), 1u);
    EXPECT_EQ(openDocuments().size(), 2);
}

// The exports run on a thread of their own, a new one for each export, and the window's thread
// asks the same automation meanwhile: the bridge serves them all, and the office started by the
// first is used by the second.
TEST_F(LibreOfficeExport, ExportsFromOtherThreadsShareTheBridgeAndTheOffice) {
    OfficeExports exports(*automation, cursor);
    const auto onAThreadOfItsOwn = [&exports, this] {
        std::exception_ptr error;
        std::thread export_([&] {
            try {
                exports.openSpreadsheet(example.table);
            } catch (...) {
                error = std::current_exception();
            }
        });
        export_.join();
        if (error)
            std::rethrow_exception(error);
    };
    ASSERT_NO_THROW(onAThreadOfItsOwn());
    ASSERT_EQ(automation->startedOffices().size(), 1u);
    EXPECT_NE(automation->getActiveObject("Excel.Application"), nullptr) << "from this thread";
    ASSERT_NO_THROW(onAThreadOfItsOwn());
    EXPECT_EQ(automation->startedOffices().size(), 1u);
    EXPECT_EQ(openDocuments().size(), 2);
}

TEST_F(LibreOfficeExport, WordSaveAndCloseSavesTheTemplateWithTheProtocolTable) {
    const QString templatePath = makeTemplate();
    const std::string templateBytes = readBytes(templatePath);
    const QString saved = path(QStringLiteral("Lauf 1.doc"));

    OfficeExports exports(*automation, cursor);
    exports.exportToWord(example.table, templatePath, WordExportMode::SaveAndClose, saved);

    ASSERT_TRUE(QFileInfo::exists(saved));
    // A Word 97 document is an OLE compound file.
    EXPECT_EQ(readBytes(saved).substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    EXPECT_EQ(readBytes(templatePath), templateBytes);
    // The office closed with the document, as nothing else was open in it.
    EXPECT_THROW(automation->getActiveObject("Word.Basic"), AutomationError);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    EXPECT_EQ(documentText(saved), kExampleDocumentLines);
}

// No template anywhere (a fresh installation): the save starts from an empty document and
// writes the protocol's table all the same.
TEST_F(LibreOfficeExport, WordSaveWithoutATemplateStartsFromAnEmptyDocument) {
    const QString saved = path(QStringLiteral("erstes.doc"));

    OfficeExports exports(*automation, cursor);
    ASSERT_NO_THROW(exports.saveWordDocument(example.table, QString(), saved));

    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(readBytes(saved).substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    EXPECT_THROW(automation->getActiveObject("Word.Basic"), AutomationError);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The table's cells, then the empty paragraph a new document ends with.
    std::vector<std::string> lines(kExampleDocumentLines.begin(), kExampleDocumentLines.end() - 2);
    lines.emplace_back();
    EXPECT_EQ(documentText(saved), lines);
}

TEST_F(LibreOfficeExport, WordButtonSavesInTheCurrentFolderAndLeavesTheDocumentOpen) {
    const QString templatePath = makeTemplate();
    const QString folder = path(QStringLiteral("ausgabe"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        CurrentDirScope inFolder(folder);
        OfficeExports exports(*automation, cursor);
        exports.openWordDocument(example.table, templatePath, QDateTime({2024, 5, 1}, {9, 5}));
    }

    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    const std::string name = files[0].toStdString();
    EXPECT_EQ(name, "2024-05-01-09-05.doc");

    const QJsonArray documents = openDocuments();
    ASSERT_EQ(documents.size(), 1);
    const QJsonObject document = documents[0].toObject();
    EXPECT_EQ(document.value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
    EXPECT_EQ(document.value(QStringLiteral("tables")).toInt(), 1);
    EXPECT_EQ(QUrl(document.value(QStringLiteral("url")).toString()).toLocalFile(),
              QDir(folder).filePath(files[0]));

    EXPECT_EQ(documentText(QDir(folder).filePath(files[0])), kExampleDocumentLines);
}

TEST_F(LibreOfficeExport, WordWithoutTemplateEndsAtFileOpenAndSavesNothing) {
    OfficeExports exports(*automation, cursor);
    const QString missing = path(QStringLiteral("fehlt.doc"));
    const QString target = path(QStringLiteral("neu.doc"));
    try {
        exports.saveWordDocument(example.table, missing, target);
        ADD_FAILURE() << "nothing said";
    } catch (const RaceTimerError& e) {
        EXPECT_EQ(std::string(e.what()), wordDocumentNotWritten(target) +
                                             "Datei nicht gefunden: " + missing.toStdString());
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("neu.doc"))));
    EXPECT_EQ(openDocuments().size(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---- without LibreOffice: these need no office and run everywhere ----

class OfficeMissing : public TempDirTest {
protected:
    LibreOfficeOptions options() const {
        LibreOfficeOptions o;
        o.python = QFileInfo::exists(kSystemPython) ? kSystemPython : QStringLiteral("python3");
        o.bridgeScript = QStringLiteral(RACETIMER_UNO_BRIDGE);
        o.soffice = path(QStringLiteral("nicht-installiert/soffice"));
        o.pipeName = uniquePipeName();
        o.headless = true;
        o.connectTimeoutMs = 5000;
        o.callTimeoutMs = 30000;
        return o;
    }

    ExampleRace example;
};

// Without the office, Python or the bridge, the exports fail as for a server that is not
// installed: the spreadsheet button says once what to install, the Word save says that it wrote
// nothing and why.
TEST_F(OfficeMissing, ExportsSayWhatIsMissingWithoutTheOfficeOrPython) {
    LibreOfficeOptions noPython = options();
    noPython.python = path(QStringLiteral("nicht-installiert/python3"));
    LibreOfficeOptions noBridge = options();
    noBridge.bridgeScript = path(QStringLiteral("nicht-da.py"));
    const QString target = path(QStringLiteral("neu.doc"));
    for (const LibreOfficeOptions& o : {options(), noPython, noBridge}) {
        SCOPED_TRACE(o.python.toStdString() + " " + o.bridgeScript.toStdString());
        LibreOfficeAutomation automation(o);
        QtScreenCursor cursor;
        OfficeExports exports(automation, cursor);
        try {
            exports.openSpreadsheet(example.table);
            ADD_FAILURE() << "nothing said";
        } catch (const RaceTimerError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Keine Tabellenkalkulation", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find("libreoffice-calc und python3-uno"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_NO_THROW(exports.openSpreadsheet(example.table)) << "said once";
        try {
            exports.saveWordDocument(example.table, QStringLiteral("vorlage.doc"), target);
            ADD_FAILURE() << "nothing said";
        } catch (const RaceTimerError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(wordDocumentNotWritten(target), 0), 0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("libreoffice-writer und python3-uno"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_THROW(automation.createObject("Word.Basic"), AutomationNotInstalled);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("neu.doc"))));
}

// Only a bridge answer marked "missing" counts as a part not installed; any other refusal is the
// server's error.
TEST_F(OfficeMissing, OnlyAnAnswerMarkedMissingMeansNotInstalled) {
    if (!QFileInfo::exists(kSystemPython))
        GTEST_SKIP() << "no python3";
    for (const bool missing : {false, true}) {
        const QString bridge = path(QStringLiteral("bridge.py"));
        writeBytes(bridge, std::string("import sys\nfor line in sys.stdin:\n"
                                       "    print('{\"ok\": false, \"error\": \"weg\"") +
                               (missing ? ", \"missing\": true" : "") + "}', flush=True)\n");
        LibreOfficeOptions o = options();
        o.bridgeScript = bridge;
        LibreOfficeAutomation automation(o);
        try {
            automation.createObject("Word.Basic");
            ADD_FAILURE() << "no error";
        } catch (const AutomationNotInstalled& e) {
            EXPECT_TRUE(missing);
            EXPECT_STREQ(e.what(), "weg");
        } catch (const AutomationError& e) {
            EXPECT_FALSE(missing);
            EXPECT_STREQ(e.what(), "weg");
        }
    }
}

TEST_F(OfficeMissing, ABridgeThatNeverAnswersFailsAfterTheCallTime) {
    if (!QFileInfo::exists(kSystemPython))
        GTEST_SKIP() << "no python3";
    const QString silent = path(QStringLiteral("silent.py"));
    writeBytes(silent, "import sys, time\nfor line in sys.stdin:\n    time.sleep(3600)\n");
    LibreOfficeOptions o = options();
    o.bridgeScript = silent;
    o.connectTimeoutMs = 0;
    o.callTimeoutMs = 300;
    LibreOfficeAutomation automation(o);
    try {
        automation.createObject("Excel.Application");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(std::string(e.what()), "LibreOffice antwortet nicht");
    }
}

TEST_F(OfficeMissing, UnknownServerIsRefusedByName) {
    if (!QFileInfo::exists(kSystemPython))
        GTEST_SKIP() << "no python3";
    LibreOfficeAutomation automation(options());
    try {
        automation.createObject("Access.Application");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        const std::string message = e.what();
        // Without python3-uno the bridge says so first.
        EXPECT_TRUE(message == "Unbekanntes Automatisierungsobjekt: Access.Application" ||
                    message == "LibreOffice ist nicht installiert (python3-uno fehlt)")
            << message;
    }
}

TEST_F(OfficeMissing, TheProgramTakesTheBridgeBesideItElseTheInstalledOne) {
    if (!QFileInfo::exists(kSystemPython))
        GTEST_SKIP() << "no python3";
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("bin"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("share/racetimer"))));
    const QString program = path(QStringLiteral("bin/racetimer"));
    // A bridge that refuses every request with its own name.
    const auto writeBridge = [this](const QString& file, const std::string& name) {
        writeBytes(path(file), "import sys\nfor line in sys.stdin:\n"
                               "    print('{\"ok\": false, \"error\": \"" +
                                   name + "\"}', flush=True)\n");
    };
    const auto refusal = [&program] {
        try {
            makeSystemAutomation(program)->createObject("Word.Basic");
        } catch (const AutomationError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };

    EXPECT_EQ(refusal().rfind("Die LibreOffice-Anbindung fehlt", 0), 0u) << refusal();
    writeBridge(QStringLiteral("share/racetimer/uno_bridge.py"), "installed");
    EXPECT_EQ(refusal(), "installed");
    writeBridge(QStringLiteral("bin/uno_bridge.py"), "beside");
    EXPECT_EQ(refusal(), "beside");
}

// A Calc without windows (the -nogui packages: no window plug-in beside soffice, or no Calc
// dialog library beside a core with windows) cannot show the operator a spreadsheet: the button
// says so, not that the office was closed. Where Calc has windows, the office is started; this
// one fails to start, which is no missing part.
TEST_F(OfficeMissing, SpreadsheetButtonSaysWhenCalcHasNoWindows) {
    if (!pythonHasUno())
        GTEST_SKIP() << "python3-uno is missing";
    const std::string windowless =
        "Keine Tabellenkalkulation für „Datei in MS Excel“: LibreOffice Calc ist nur ohne "
        "Bedienoberfläche installiert und kann keine Tabelle zeigen. Installieren "
        "Sie dazu LibreOffice Calc mit der Python-Anbindung (Pakete "
        "libreoffice-calc und python3-uno)";
    const struct {
        const char* name;
        std::vector<const char*> beside; // files beside soffice
        std::string said;                // by the button; empty: the office is started
    } cases[] = {
        {"no window plug-in", {"libscuilo.so"}, windowless},
        {"core with windows, Calc without", {"libvclplug_genlo.so", "libswuilo.so"}, windowless},
        {"Calc with windows", {"libvclplug_genlo.so", "libscuilo.so"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir office;
        ASSERT_TRUE(office.isValid());
        const QString soffice = office.filePath(QStringLiteral("soffice"));
        writeBytes(soffice, "#!/bin/sh\nexit 1\n");
        ASSERT_TRUE(QFile::setPermissions(soffice, QFile::ReadOwner | QFile::ExeOwner));
        for (const char* file : c.beside)
            writeBytes(office.filePath(QString::fromLatin1(file)), "");
        LibreOfficeOptions o = options();
        o.python = kSystemPython;
        o.soffice = soffice;
        o.headless = false;
        LibreOfficeAutomation automation(o);
        if (!c.said.empty()) {
            QtScreenCursor cursor;
            OfficeExports exports(automation, cursor);
            try {
                exports.openSpreadsheet(example.table);
                ADD_FAILURE() << "nothing said";
            } catch (const RaceTimerError& e) {
                EXPECT_EQ(std::string(e.what()), c.said);
            }
            continue;
        }
        try {
            automation.createObject("Excel.Application");
            ADD_FAILURE() << "no error";
        } catch (const AutomationNotInstalled& e) {
            ADD_FAILURE() << "counted as not installed: " << e.what();
        } catch (const AutomationError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "LibreOffice konnte nicht gestartet werden (Exit-Code 1)");
        }
    }
}

// ---- with the office's windows, as the operator meets it: LibreOffice on an X server (Xvfb)
// of each test's own. Skipped where only the office without windows (the -nogui packages) or
// no Xvfb is installed. Where RACETIMER_OFFICE_SCREENSHOTS names a folder, each test leaves a
// picture of its screen there (<test>.xwd) for a person to look at.

namespace {

// Whether the office, Calc and Writer can show windows: the -nogui packages bring no window
// plug-in and no dialog libraries.
bool officeHasWindows(const QString& soffice) {
    const QString folder = QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
    for (const char* part : {"libvclplug_*", "libscui*", "libswui*"})
        if (!QDirIterator(folder, {QString::fromLatin1(part)}, QDir::Files).hasNext())
            return false;
    return true;
}

// An X server on a display number it picks itself; ended with the object.
class XServer {
public:
    ~XServer() {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    // The display name (":N"), or empty where none could be started. Without -noreset the
    // server resets whenever its last client leaves, and an office connecting in that moment
    // finds no display and quits.
    QString start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return {};
        server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                             QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset")});
        const QDeadlineTimer deadline(20000);
        while (!server_.canReadLine() && server_.state() != QProcess::NotRunning &&
               !deadline.hasExpired())
            server_.waitForReadyRead(200);
        if (!server_.canReadLine())
            return {};
        return u':' + QString::fromLatin1(server_.readLine()).trimmed();
    }

private:
    QProcess server_;
};

} // namespace

class LibreOfficeWindows : public LibreOfficeExport {
protected:
    LibreOfficeWindows() { headless = false; }

    void SetUp() override {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (!office.isEmpty() && !officeHasWindows(office))
            GTEST_SKIP() << "LibreOffice, Calc or Writer is installed without windows "
                            "(libreoffice-*-nogui); these tests need libreoffice-calc and "
                            "libreoffice-writer";
        display = xserver.start();
        if (display.isEmpty())
            GTEST_SKIP() << "no X server for the office's windows (Xvfb, package xvfb)";
        // The bridge and the office it starts take the display from the environment.
        hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
        oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.toLocal8Bit());
        LibreOfficeExport::SetUp();
    }

    void TearDown() override {
        if (automation) {
            screenshot();
            // An office with a modified document on the screen asks before it closes, and
            // nobody answers here: it is ended at once.
            for (const qint64 office : automation->startedOffices())
                killProcessGroup(office);
        }
        LibreOfficeExport::TearDown();
        if (display.isEmpty())
            return;
        if (hadDisplay)
            qputenv("DISPLAY", oldDisplay);
        else
            qunsetenv("DISPLAY");
    }

    void screenshot(const QString& suffix = {}) {
        const QString folder = qEnvironmentVariable("RACETIMER_OFFICE_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QThread::sleep(2); // the office paints its windows after the calls returned
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess::execute(
            QStringLiteral("xwd"),
            {QStringLiteral("-root"), QStringLiteral("-display"), display, QStringLiteral("-out"),
             folder + u'/' + QString::fromUtf8(test->name()) + suffix + QStringLiteral(".xwd")});
    }

    // The open documents by kind ("spreadsheet", "text"); fails the test on a second of a kind.
    std::map<QString, QJsonObject> documentsByKind() {
        std::map<QString, QJsonObject> byKind;
        for (const QJsonValue& document : openDocuments()) {
            const QString kind = document.toObject().value(QStringLiteral("kind")).toString();
            EXPECT_TRUE(byKind.emplace(kind, document.toObject()).second) << kind.toStdString();
        }
        return byKind;
    }

    // A process that ended but was not yet reaped by its parent (the bridge) counts as ended.
    static bool running(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray fields = stat.readAll();
        const qsizetype afterName = fields.lastIndexOf(')');
        return afterName >= 0 && fields.mid(afterName + 2, 1) != "Z";
    }

    static bool endsWithin(qint64 pid, int ms) {
        const QDeadlineTimer deadline(ms);
        while (running(pid) && !deadline.hasExpired())
            QThread::msleep(100);
        return !running(pid);
    }

    XServer xserver;
    QString display;
    bool hadDisplay = false;
    QByteArray oldDisplay;
};

namespace {
const std::vector<std::vector<std::string>> kExampleCells{{"Platz", "Nr.", "Zeit", "Split"},
                                                          {"1", "12", "58,91", "30,00"},
                                                          {"2", "7", "1.02,37", "0.00"},
                                                          {"-", "3", "", "1.00,00"}};
} // namespace

TEST_F(LibreOfficeWindows, SpreadsheetButtonShowsCalcWithTheProtocolsCells) {
    OfficeExports exports(*automation, cursor);
    exports.openSpreadsheet(example.table);

    const QJsonArray documents = openDocuments();
    ASSERT_EQ(documents.size(), 1);
    const QJsonObject sheet = documents[0].toObject();
    EXPECT_EQ(sheet.value(QStringLiteral("kind")).toString(), QStringLiteral("spreadsheet"));
    EXPECT_TRUE(sheet.value(QStringLiteral("visible")).toBool());
    EXPECT_EQ(stringTable(sheet.value(QStringLiteral("cells"))), kExampleCells);
}

TEST_F(LibreOfficeWindows, WordButtonLeavesWriterOpenWithTheDocumentAndItsTable) {
    const QString templatePath = makeTemplate();
    const QString folder = path(QStringLiteral("ausgabe"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        CurrentDirScope inFolder(folder);
        OfficeExports exports(*automation, cursor);
        exports.openWordDocument(example.table, templatePath, QDateTime::currentDateTime());
    }
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();

    const QJsonArray documents = openDocuments();
    ASSERT_EQ(documents.size(), 1);
    const QJsonObject document = documents[0].toObject();
    EXPECT_EQ(document.value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
    EXPECT_TRUE(document.value(QStringLiteral("visible")).toBool());
    EXPECT_EQ(document.value(QStringLiteral("tables")).toInt(), 1);
    EXPECT_EQ(QUrl(document.value(QStringLiteral("url")).toString()).toLocalFile(),
              QDir(folder).filePath(files[0]));
    ASSERT_EQ(automation->startedOffices().size(), 1u);
    EXPECT_TRUE(running(automation->startedOffices()[0])) << "Writer stays open";
}

// The save dialog's Word type: the document is written and Writer closes, unless the office
// holds another document (the spreadsheet of an earlier export), which then stays as it was.
TEST_F(LibreOfficeWindows, SaveDialogsWordTypeWritesTheFileAndClosesWriterUnlessAnotherIsOpen) {
    const QString templatePath = makeTemplate();
    for (const bool spreadsheetOpen : {true, false}) {
        SCOPED_TRACE(spreadsheetOpen ? "with a spreadsheet open" : "alone");
        OfficeExports exports(*automation, cursor);
        const std::size_t officesBefore = automation->startedOffices().size();
        if (spreadsheetOpen)
            exports.openSpreadsheet(example.table);
        const QString saved =
            path(spreadsheetOpen ? QStringLiteral("mit.doc") : QStringLiteral("allein.doc"));
        exports.saveWordDocument(example.table, templatePath, saved);

        ASSERT_TRUE(QFileInfo::exists(saved));
        EXPECT_EQ(readBytes(saved).substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        ASSERT_EQ(automation->startedOffices().size(), officesBefore + 1);
        const qint64 office = automation->startedOffices().back();
        if (spreadsheetOpen) {
            EXPECT_TRUE(running(office)) << "the spreadsheet keeps the office";
            const auto documents = documentsByKind();
            EXPECT_EQ(documents.size(), 1u);
            ASSERT_TRUE(documents.count(QStringLiteral("spreadsheet")));
            const QJsonObject sheet = documents.at(QStringLiteral("spreadsheet"));
            EXPECT_TRUE(sheet.value(QStringLiteral("visible")).toBool());
            EXPECT_EQ(stringTable(sheet.value(QStringLiteral("cells"))), kExampleCells);
            screenshot(QStringLiteral("-with-spreadsheet"));
            // Ended as a crash would: a modified spreadsheet may keep an office from closing.
            killProcessGroup(office);
        }
        EXPECT_TRUE(endsWithin(office, 10000)) << "Writer closed with the office";
        EXPECT_THROW(automation->getActiveObject("Word.Basic"), AutomationError);
    }
}
