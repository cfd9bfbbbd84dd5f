/*
 * Drives a race window through key presses, clicks and simulated light barrier edges, then checks
 * what the race journal records and how its failures are shown. A test opens a session on a chosen
 * data folder, moves the tick counter by hand and reads table cells or the day's CSV file back.
 * The journal is written in the background, so file contents are read after waiting for it, and
 * failures are awaited in the window caption. The later tests put obstacles at the journal's path
 * before the session opens, and check that timing or the program's end is not held up.
 */
#include "barrier/LightBarrier.h"
#include "barrier/LineEdge.h"
#include "gui/RaceWindow.h"
#include "gui/widgets/StartNumberComboBox.h"
#include "journal/RaceJournal.h"
#include "reports/FileTestUtil.h"
#include "reports/ProtocolFile.h"
#include "support/SpecialFiles.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kYes = YesNoQuestion::kYes;
constexpr int kNo = YesNoQuestion::kNo;

// The real window with its data folder in the test's own folder, driven by keys as the operator
// drives it.
class JournalWindow : public WindowFixture {
protected:
    // 30000 is the tick at which each test begins, so the expected ticks below are this value plus
    // what the test has advanced: 30000 + 5000 gives the STOPP at 35000.
    JournalWindow() : WindowFixture(30000) {}

    // The folder must be in its final state before this call, since the journal starts with the
    // session: PROGRAMMSTART is already its first entry. A null string means a session without a
    // journal.
    void open(const QString& dataFolder) {
        SessionServices s = services(dir.filePath(QStringLiteral("T")));
        s.dataFolder = dataFolder;
        startActiveSession(s);
    }
    QString dataFolder() const { return dir.filePath(QStringLiteral("data/racetimer")); }
    QString journalFile() const { return dataFolder() + QStringLiteral("/journal/2024-05-01.csv"); }
    // Needs an open session that has a journal. Waiting first matters because entries still queued
    // would be missing from the file. Index 0 is the column header and index 1 the program start,
    // so a test's own entries begin at 2. A file that cannot be opened gives an empty list, which
    // is why callers check the size before indexing.
    std::vector<std::string> journalLines() {
        session->journal()->waitUntilWritten();
        QFile f(journalFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        std::vector<std::string> lines;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.isEmpty())
                lines.push_back(l.toStdString());
        return lines;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& part) {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Looks the row up by start number, so the expectations don't depend on where the row stands
    // in the table.
    std::string cell(const char* number, int col) {
        return session->table().getCell(
            col, session->table().findRow(ProtocolTable::kColNumber, number));
    }
};
} // namespace

TEST_F(JournalWindow, F8InTheNumberBoxTakesBackTheMostRecentFinishAfterTheQuestion) {
    open(dataFolder());
    EXPECT_EQ(ui->takeBackItem->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(ui->takeBackItem->text(), QStringLiteral("Zieleinlauf zurücknehmen"));
    type("7");
    ticks.advance(5000);
    // F9 stops the selected row, here the one started at 30000: 35000 - 30000 is 5000 ms, shown as
    // 5,00.
    session->table().selectRow(1);
    key(Qt::Key_F9);
    ASSERT_EQ(cell("7", ProtocolTable::kColTime), "5,00");

    // Nein: nothing changes, and F8 typed nothing into the box.
    ui->startNumberBox->setFocus();
    ASSERT_TRUE(ui->startNumberBox->hasFocus());
    const std::string boxText = ui->startNumberBox->text();
    // The answer has to be in place before the key press, because the question is asked and
    // answered while F8 is handled.
    question.answers = {kNo};
    key(Qt::Key_F8);
    ASSERT_EQ(question.shown.size(), 1u);
    EXPECT_EQ(question.shown[0].question, "Zieleinlauf von Nr. 7 zurücknehmen?");
    EXPECT_EQ(question.shown[0].focus, YesNoQuestion::Focus::No);
    EXPECT_EQ(cell("7", ProtocolTable::kColTime), "5,00");
    EXPECT_EQ(ui->startNumberBox->text(), boxText);

    question.answers = {kYes};
    key(Qt::Key_F8);
    EXPECT_EQ(cell("7", ProtocolTable::kColTime), "");
    // The start tick survives the taking back. That is why the second F9, at 37000, gives 7,00 and
    // not the 2,00 since the first finish.
    EXPECT_EQ(cell("7", ProtocolTable::kColTick), "30000");
    EXPECT_TRUE(ui->stopItem->isEnabled());
    EXPECT_TRUE(ui->clockTimer->isActive());
    ticks.advance(2000);
    key(Qt::Key_F9);
    EXPECT_EQ(cell("7", ProtocolTable::kColTime), "7,00") << "timed from his own start";

    const auto lines = journalLines();
    ASSERT_GE(lines.size(), 6u);
    // The file begins with the UTF-8 byte order mark. The literal is split after it because D and
    // a are hex digits and would otherwise be read as part of the last escape.
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF"
                        "Datum;Uhrzeit;Ereignis;Tick;Zeile;Nr.;Zeit;Zeit ms;Split;Leitung;"
                        "Ergebnis;Bemerkung");
    EXPECT_NE(lines[1].find(";PROGRAMMSTART;"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(";START;30000;1;7;"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(";STOPP;35000;1;7;5,00;5000;"), std::string::npos) << lines[3];
    // The entry repeats the withdrawn time, 5,00 and 5000. The declined question left no line, or
    // this one would not directly follow the STOPP.
    EXPECT_NE(lines[4].find(";ZIELEINLAUF ZURÜCKGENOMMEN;35000;1;7;5,00;5000;"), std::string::npos)
        << lines[4];
    EXPECT_NE(lines[5].find(";STOPP;37000;1;7;7,00;7000;"), std::string::npos) << lines[5];
}

TEST_F(JournalWindow, LoadsOfAStartListAndOfAProtocolAreJournaled) {
    open(dataFolder());
    const QString list = dir.filePath("liste.txt");
    writeBytes(list, "101\r\n102\r\n");
    dialogs.openAnswers = {list};
    QTest::mouseClick(ui->loadListButton, Qt::LeftButton);
    // Two numbers give three rows, while the journal's remark counts just the two loaded.
    ASSERT_EQ(session->table().rowCount(), 3);
    // The same rows saved and opened again as a protocol.
    const QString saved = dir.filePath("p.txt");
    ProtocolFileSettings settings;
    ASSERT_FALSE(saveProtocolFile(session->table(), settings, saved));
    dialogs.openAnswers = {saved};
    // Moves the tick to 30010 so that the two load entries can be told apart by it.
    ticks.advance(10);
    QTest::mouseClick(ui->loadButton, Qt::LeftButton);
    const auto lines = journalLines();
    // The eight semicolons after the tick skip the empty columns from Zeile to Ergebnis, so the
    // path and count must stand in Bemerkung.
    EXPECT_TRUE(
        has(lines, ";STARTLISTE GELADEN;30000;;;;;;;;" + list.toStdString() + " (2 Startnummern)"));
    EXPECT_TRUE(
        has(lines, ";PROTOKOLL GELADEN;30010;;;;;;;;" + saved.toStdString() + " (2 Zeilen)"));
}

// The light barrier's edges reach the day's file through the session, each before the command
// it gives.
TEST_F(JournalWindow, EdgesOfTheLightBarrierAreJournaled) {
    open(dataFolder());
    // The edge carries its own tick. The counter still stands at 30000, yet the START is journaled
    // at 30020.
    session->barrier().onEdge({30020, ModemStatus::kDsrOn});
    session->barrier().onEdge({30030, 0});
    const auto lines = journalLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_NE(lines[2].find(";LICHTSCHRANKE;30020;;;;;;DSR ein;START;"), std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find(";START;30020;1;1;"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find(";LICHTSCHRANKE;30030;;;;;;DSR aus;keine Auslösung (Gegenflanke);"),
              std::string::npos)
        << lines[4];
}

TEST_F(JournalWindow, AJournalThatCannotBeWrittenShowsInTheCaptionAndTimingGoesOn) {
    // A file where the data folder should be: no journal folder can be made.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open(blocker.fileName());
    // The failure arrives from the background, so the test waits for the caption to change from
    // its normal text before comparing it exactly.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return form->windowTitle() != QStringLiteral("T 1.2"); }, 5000));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("T 1.2 - Rennjournal kann nicht geschrieben "
                                                  "werden!"));
    EXPECT_TRUE(errors.empty()) << "no box that would take the keys in a race";
    type("3");
    EXPECT_EQ(cell("3", ProtocolTable::kColTick), "30000");
    ticks.advance(1000);
    session->table().selectRow(1);
    key(Qt::Key_F9);
    EXPECT_EQ(cell("3", ProtocolTable::kColTime), "1,00");
}

TEST_F(JournalWindow, WithoutADataFolderThereIsNoJournal) {
    open(QString());
    EXPECT_EQ(session->journal(), nullptr);
    type("1");
    EXPECT_EQ(cell("1", ProtocolTable::kColTick), "30000");
}

// A FIFO, or a symbolic link, planted as the day's journal file: the caption says why the
// journal cannot be written, nothing blocks, and the program's end comes in its while.
TEST_F(JournalWindow, AJournalFileThatIsRefusedShowsWhyInTheCaptionAndTheEndComes) {
    struct Case {
        const char* what;
        bool fifo;
        QString caption;
    };
    const std::vector<Case> cases = {
        {"a FIFO", true,
         QStringLiteral("T 1.2 - Rennjournal kann nicht geschrieben werden: die Journaldatei ist "
                        "keine gewöhnliche Datei!")},
        {"a link", false,
         QStringLiteral("T 1.2 - Rennjournal kann nicht geschrieben werden: die Journaldatei "
                        "oder ihr Ordner ist eine symbolische Verknüpfung!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(dataFolder() + "/journal"));
        const QString target = dir.filePath("target.csv");
        if (c.fifo) {
            // Opening a FIFO for writing normally blocks until someone reads from it, which would
            // hang a careless journal.
            makeFifo(journalFile());
        } else {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep\n");
            f.close();
            ASSERT_TRUE(QFile::link(target, journalFile()));
        }
        open(dataFolder());
        const bool shown = QTest::qWaitFor([&] { return form->windowTitle() == c.caption; }, 10000);
        // A journal thread stuck in opening the FIFO is let go, so that the test ends.
        const int reader = shown || !c.fifo ? -1
                                            : ::open(QFile::encodeName(journalFile()).constData(),
                                                     O_RDONLY | O_NONBLOCK);
        // Not an ASSERT: the session must still be closed and the reader released after a failure.
        EXPECT_TRUE(shown) << form->windowTitle().toStdString();
        EXPECT_TRUE(errors.empty());
        session->shutDown();
        // An empty list means that no writer was still busy when the wait ended.
        EXPECT_EQ(session->stopWriters(RaceJournal::kShutdownWait), std::vector<std::string>{});
        closeSession();
        if (reader >= 0)
            ::close(reader);
        if (!c.fifo)
            EXPECT_EQ(QFileInfo(target).size(), 5) << "the link's target is unchanged";
        // Clears the path for the next case. For a link this removes the link itself, not its
        // target.
        ASSERT_TRUE(QFile::remove(journalFile()));
    }
}

// A journal whose disk hangs (here: another program holds the day's file locked and never lets
// go) does not keep the program from ending: the writers' end waits only its while and names
// the one still writing.
TEST_F(JournalWindow, TheEndWaitsForAHangingJournalOnlyWithinItsBound) {
    ASSERT_TRUE(QDir().mkpath(dataFolder() + "/journal"));
    const int holder =
        ::open(QFile::encodeName(journalFile()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    // The lock belongs to this one opening of the file, so it also holds off the journal's own
    // opening within the same process. It must be taken before the session starts.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    open(dataFolder());
    type("3");
    session->shutDown();
    EXPECT_EQ(session->stopWriters(std::chrono::milliseconds(200)),
              std::vector<std::string>{"Rennjournal"});
    // Let go: the entries that waited are written when the session goes.
    ::close(holder);
    // Closing the session lets the waiting entries reach the file, so it has to come after the
    // lock is released and before the file is read.
    closeSession();
    QFile f(journalFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_TRUE(all.contains(";PROGRAMMSTART;")) << all.toStdString();
}
