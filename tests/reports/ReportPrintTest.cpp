// The report printed through the real print system: the main window with the desktop's shell
// sees the printer, and its print button sends the page to a CUPS-PDF printer; the PDF that
// lands must hold the protocol's rows. Skipped where no such printer is set up (scripts/test.sh
// starts CUPS and adds one).
#include "app/RaceSession.h"
#include "gui/RaceWindow.h"
#include "platform/qt/QtShell.h"
#include "support/CurrentDirScope.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "support/SessionServicesOf.h"
#include "support/WindowControls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {
QString cupsPdfPrinter() {
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        if (info.makeAndModel().contains(QStringLiteral("CUPS-PDF"), Qt::CaseInsensitive))
            return info.printerName();
    return {};
}

// Where cups-pdf puts the jobs of this user: its "Out" setting (the queue's own configuration
// first), with ${HOME} and ${USER} taken from the user's account as cups-pdf does.
QString cupsPdfOutputFolder(const QString& queue) {
    QString out = QStringLiteral("/var/spool/cups-pdf/${USER}");
    for (const QString& conf : {QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue),
                                QStringLiteral("/etc/cups/cups-pdf.conf")}) {
        QFile file(conf);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool found = false;
        while (!file.atEnd()) {
            const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("Out "))) {
                out = line.mid(4).trimmed();
                found = true;
            }
        }
        if (found)
            break;
    }
    const passwd* account = getpwuid(getuid());
    if (account) {
        out.replace(QStringLiteral("${HOME}"), QString::fromLocal8Bit(account->pw_dir));
        out.replace(QStringLiteral("${USER}"), QString::fromLocal8Bit(account->pw_name));
    }
    return out;
}

QStringList pdfsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A line of the printed text holding these words in this order, whatever the spacing and case.
bool hasLine(const QString& text, const QStringList& words) {
    QStringList quoted;
    for (const QString& w : words)
        quoted << QRegularExpression::escape(w);
    const QRegularExpression line(
        QStringLiteral("^\\s*") + quoted.join(QStringLiteral("\\s+")) + QStringLiteral("\\s*$"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return line.match(text).hasMatch();
}

class ReportOnPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext is not installed (scripts/install-deps.sh installs it)";
        queue = cupsPdfPrinter();
        if (queue.isEmpty())
            GTEST_SKIP() << "no CUPS-PDF printer is set up (scripts/test.sh adds one)";
        // Print on the PDF printer, never on a real one that the machine's default may be.
        if (QPrinterInfo::defaultPrinter().printerName() != queue) {
            savedPrinter = qgetenv("PRINTER");
            hadPrinter = qEnvironmentVariableIsSet("PRINTER");
            qputenv("PRINTER", queue.toLocal8Bit());
            changedPrinter = true;
            if (QPrinterInfo::defaultPrinter().printerName() != queue)
                GTEST_SKIP() << "the default printer is not " << queue.toStdString();
        }
        ASSERT_TRUE(dir.isValid());
        outFolder = cupsPdfOutputFolder(queue);
        inDir = std::make_unique<CurrentDirScope>(dir.path());
        form = std::make_unique<RaceSession>(sessionServicesOf(*this, dir.filePath("T")));
    }
    void TearDown() override {
        form.reset();
        inDir.reset();
        if (changedPrinter) {
            if (hadPrinter)
                qputenv("PRINTER", savedPrinter);
            else
                qunsetenv("PRINTER");
        }
    }

    void start(const std::string& number) {
        form->window().startNumberInput().setText(number);
        form->race().start();
    }

    // sessionServicesOf reads the parts below by their names.
    template <class Parts>
    friend auto ::sessionServicesOf(Parts&, QString, Registry*) -> SessionServices;
    QString queue;
    QString outFolder;
    QByteArray savedPrinter;
    bool hadPrinter = false;
    bool changedPrinter = false;
    QTemporaryDir dir;
    std::unique_ptr<CurrentDirScope> inDir;
    FakeTickCounter ticks{5000};
    QtShell shell;
    FakeHelp help;
    FakeYesNoQuestion question;
    FakeRegistry registry;
    FakeFileDialogs dialogs;
    FakeSerialLine serialLine;
    std::unique_ptr<RaceSession> form;
};
} // namespace

TEST_F(ReportOnPrinter, PrintButtonSendsTheProtocolToThePdfPrinter) {
    start("4711");
    ticks.advance(1000);
    start("815");
    ticks.advance(1000);
    start("23");
    ticks.advance(1000);
    form->table().selectRow(1);
    form->race().stop(); // 4711 after 3 s
    ticks.advance(500);
    form->race().stop(); // 815 after 2.5 s
    ASSERT_TRUE(WindowControls(form->window()).printButton->isEnabled())
        << "the window sees the printer";

    const QStringList before = pdfsIn(outFolder);
    QTest::mouseClick(WindowControls(form->window()).printButton, Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("T.html"))) << "the report was written";

    // The job goes through the scheduler, a filter and ghostscript: wait for it, bounded.
    QString pdf, text;
    QElapsedTimer waited;
    waited.start();
    while (text.isEmpty() && waited.elapsed() < 30000) {
        QTest::qWait(250);
        for (const QString& name : pdfsIn(outFolder))
            if (!before.contains(name)) {
                pdf = QDir(outFolder).filePath(name);
                text = pdfText(pdf);
            }
    }
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF arrived in " << outFolder.toStdString()
                                << " within 30 s";
    QFile::remove(pdf);
    ASSERT_FALSE(text.isEmpty()) << "the PDF holds no text";
    EXPECT_TRUE(text.contains(QStringLiteral("Zeitenprotokoll"), Qt::CaseInsensitive))
        << text.toStdString();
    EXPECT_TRUE(hasLine(text, {"Platz", "Nr.", "Zeit", "Split"})) << text.toStdString();
    EXPECT_TRUE(hasLine(text, {"1", "815", "2.50", "1.00"})) << text.toStdString();
    EXPECT_TRUE(hasLine(text, {"2", "4711", "3.00", "0.00"})) << text.toStdString();
    EXPECT_TRUE(hasLine(text, {"-", "23", "2.00"})) << text.toStdString();
}
