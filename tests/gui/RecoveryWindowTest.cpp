/*
 * Runs the race timer's main window through crashes, closes, reboots and failing writes, and
 * checks what the recovery file holds and what the next start makes of it. The tests set fakes for
 * the ticks, the boot id and the answers to questions, so time can pass or the boot can change
 * between two sessions over the same folder. A typical test opens a session, starts and stops
 * numbers, takes a snapshot of the table, ends the session with or without shutDown, and opens the
 * next one with its answer already queued. Two tests also run the same race without the
 * interruption and compare the rows.
 */
#include "app/ProtocolPanelCommands.h"
#include "display/TimeText.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "gui/widgets/ColorButton.h"
#include "recovery/RecoveryFile.h"
#include "reports/FileTestUtil.h"
#include "reports/ProtocolFile.h"
#include "support/CurrentDirScope.h"
#include "support/FakeBootId.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {
using Rows = std::vector<ProtocolTable::Row>;
constexpr int kYes = YesNoQuestion::kYes;
constexpr int kNo = YesNoQuestion::kNo;

// Copies the texts of the whole table from row 0 on, so a snapshot outlives the session whose
// table it came from.
Rows rowsOf(ProtocolTable& table) {
    Rows rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.push_back(table.rowTexts(r));
    return rows;
}

// The main window with its recovery file in a folder of the test's own; the executable is
// "T" in that folder. Ending a window without shutDown leaves its recovery file behind as a
// crash would.
class RecoveryWindow : public WindowFixture {
protected:
    // The tests begin at tick 100000: a first start made before the ticks are advanced gives
    // 100000 as the start tick of the race.
    RecoveryWindow() : WindowFixture(100000) {}

    QString folder() const { return dir.filePath(QStringLiteral("data/racetimer")); }
    QString file() const { return folder() + QStringLiteral("/T.recovery"); }
    // Takes plain files, so a folder put in the recovery file's place does not count. Both
    // T.recovery and a file kept aside under a dated name match, and a missing folder gives an
    // empty list.
    QStringList folderEntries() const {
        return QDir(folder()).entryList({QStringLiteral("*.recovery")}, QDir::Files, QDir::Name);
    }

    // Builds a session beside the fixture's own and hands it to the caller, who owns it. The
    // reference races pass an empty folder; the test with a second copy passes folder() so that it
    // meets the session already open there.
    std::unique_ptr<RaceSession> makeSession(const QString& recoveryFolder) {
        SessionServices s = services(dir.filePath(QStringLiteral("T")));
        s.recoveryFolder = recoveryFolder;
        s.bootId = &boot;
        return std::make_unique<RaceSession>(s);
    }
    // The question about restoring is asked while this runs, so question.answers has to be filled
    // beforehand. The services point at boot itself, which lets a test change boot.id for the next
    // session.
    void open() {
        SessionServices s = services(dir.filePath(QStringLiteral("T")));
        s.recoveryFolder = folder();
        s.bootId = &boot;
        startSession(s);
    }
    // The process dies: what the store has written stays, nothing else happens.
    void crash() {
        // Brings the last change into the file before the session goes. Without it, the rows
        // compared after a restart could be newer than the file.
        session->flushRecovery();
        closeSession();
    }
    // Crashes and starts again with the answer queued for the restore question. The list of shown
    // questions is emptied in between, so afterwards it holds just what the new start asked.
    void restart(int answer) {
        crash();
        question.answers = {answer};
        question.shown.clear();
        open();
    }
    // Flushes first, so the result includes a change made right before the call. It is empty when
    // the bytes do not parse.
    std::optional<RecoveryState> fileState() {
        session->flushRecovery();
        return parseRecoveryFile(readBytes(file()));
    }

    // The last row is the spare one. It is selected before the number is entered and the menu item
    // triggered, because the start goes to the selected row.
    void start(RaceSession& f, const std::string& number) {
        f.table().selectRow(f.table().rowCount() - 1);
        f.window().startNumberInput().setText(number);
        WindowControls(f.window()).startItem->trigger();
    }
    // The number must already be in the table: the row found is selected without a check, and the
    // stop then applies to that selection.
    void stop(RaceSession& f, const std::string& number) {
        f.table().selectRow(f.table().findRow(ProtocolTable::kColNumber, number));
        WindowControls(f.window()).stopItem->trigger();
    }
    // 7, 12 and 3 start a second apart; 12 finishes 2345 ms after 3's start: 7 and 3 run on.
    void threeOnCourseAndTwelveIn(RaceSession& f) {
        // With the counter at T, the starts fall at T, T + 1000 and T + 2000 and the stop at T +
        // 4345, so 12 gets a time of 3345 ms.
        start(f, "7");
        ticks.advance(1000);
        start(f, "12");
        ticks.advance(1000);
        start(f, "3");
        ticks.advance(2345);
        stop(f, "12");
    }
    // Compares the race's own button states with the arguments, and for start and stop also the
    // window's menu items, so a window that lags behind its race is noticed.
    void expectRaceButtons(bool start, bool stop, bool end, bool reset) {
        EXPECT_EQ(session->race().enabled(RaceButton::Start), start);
        EXPECT_EQ(session->race().enabled(RaceButton::Stop), stop);
        EXPECT_EQ(session->race().enabled(RaceButton::End), end);
        EXPECT_EQ(session->race().enabled(RaceButton::Reset), reset);
        EXPECT_EQ(ui->startItem->isEnabled(), start);
        EXPECT_EQ(ui->stopItem->isEnabled(), stop);
    }

    // Shared through a pointer by the sessions of a test. Its id is boot-a until a test sets
    // another, and the first test relies on that.
    FakeBootId boot;
};
} // namespace

// Follows one session through start, stop, END, reset, a start list and a loaded protocol, reading
// the file after each change. The steps build on one another, so their order matters.
TEST_F(RecoveryWindow, EveryChangeOfProtocolOrRaceReachesTheFile) {
    open();
    EXPECT_EQ(session->recoveryFileName(), file());
    session->flushRecovery();
    EXPECT_FALSE(QFile::exists(file())) << "an untouched start leaves no file";

    start(*session, "7");
    auto state = fileState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->bootId, "boot-a");
    EXPECT_EQ(state->race, (RaceRecoveryState{true, 100000, true, false}));
    // A fresh table has two rows. The start fills row 1, and the selection moves on to the new
    // spare row 2.
    EXPECT_EQ(state->currentRow, 2);
    // While 7 is on the course the last field holds its start tick and the time is empty. The
    // split is quoted because its decimal comma is also the separator of the fields.
    EXPECT_NE(readBytes(file()).find("-,7,,\"0,00\",100000\r\n"), std::string::npos);

    ticks.advance(61230);
    stop(*session, "7");
    ASSERT_TRUE(fileState());
    // After the stop the last field holds the run time in place of the start tick: 61230 ms is 1
    // minute and 1.23 s, shown as 1.01,23.
    EXPECT_NE(readBytes(file()).find("1,7,\"1.01,23\",\"0,00\",61230\r\n"), std::string::npos);
    EXPECT_TRUE(fileState()->canSort);

    ui->endButton->click();
    // END keeps the start tick 100000. Compared with the state after the start, the third value
    // has turned false and the fourth true.
    EXPECT_EQ(fileState()->race, (RaceRecoveryState{true, 100000, false, true, false, false}));

    // The reset asks before it clears, so its answer is queued ahead of the trigger.
    question.answers = {kYes};
    ui->resetItem->trigger();
    state = fileState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->race, RaceRecoveryState{});
    EXPECT_EQ(readBytes(file()).find("61230"), std::string::npos) << "the reset protocol";

    const QString list = dir.filePath(QStringLiteral("liste.txt"));
    writeBytes(list, "31\r\n32\r\n");
    dialogs.openAnswers = {list};
    session->commands().loadStartList();
    ASSERT_TRUE(fileState());
    // A number from a start list has no time, split or tick yet, hence the empty fields behind it.
    EXPECT_NE(readBytes(file()).find("-,32,,,\r\n"), std::string::npos);

    ProtocolTable other;
    other.setCell(ProtocolTable::kColNumber, 1, "99");
    const QString saved = dir.filePath(QStringLiteral("lauf.txt"));
    // A false result means that the file was written, which the load below depends on.
    ASSERT_FALSE(saveProtocolFile(other, {}, saved));
    dialogs.openAnswers = {saved};
    session->commands().loadProtocol();
    ASSERT_TRUE(fileState());
    EXPECT_NE(readBytes(file()).find(",99,,,\r\n"), std::string::npos);
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecoveryWindow, SameBootTheRaceGoesOnAndEveryTimeIsWhatItWouldHaveBeen) {
    // Across the tick counter's wrap, with a crash while 7 and 3 are on the course.
    const std::int32_t t0 = INT32_MAX - 1500;
    // With t0 at 1500 below INT32_MAX, 7 and 12 start before the wrap. 3 starts at t0 + 2000,
    // which is 500 past it, so the stored start ticks lie on both sides.
    auto before = [&](RaceSession& f) {
        ticks.set(t0);
        threeOnCourseAndTwelveIn(f);
    };
    // Counted from t0, 3 stops at 8345 and 7 at 9122; 21 then starts and runs for 10 ms. Both the
    // restored session and the reference get these same steps.
    auto after = [&](RaceSession& f) {
        ticks.advance(4000); // the time the program was down
        stop(f, "3");
        ticks.advance(777);
        stop(f, "7");
        start(f, "21");
        ticks.advance(10);
        stop(f, "21");
    };

    open();
    before(*session);
    const Rows atCrash = rowsOf(session->table());
    // The selection belongs to what has to come back, not just the texts.
    const int rowAtCrash = session->table().currentRow();
    restart(kYes);
    ASSERT_EQ(question.shown.size(), 1u);
    EXPECT_EQ(question.shown[0].question, "Protokoll der letzten Sitzung wiederherstellen?\n"
                                          "3 Teilnehmer, davon 2 auf der Strecke.");
    EXPECT_EQ(question.shown[0].yesCaption, "Ja");
    EXPECT_EQ(question.shown[0].noCaption, "Nein");
    EXPECT_EQ(rowsOf(session->table()), atCrash);
    EXPECT_EQ(session->table().currentRow(), rowAtCrash);
    EXPECT_TRUE(session->table().canSort());
    EXPECT_TRUE(session->race().clockRunning());
    // In the same boot the stored tick still fits the counter, so the race clock goes on from t0
    // instead of beginning anew.
    EXPECT_EQ(session->race().raceStartTick(), t0);
    expectRaceButtons(false, true, true, false);
    EXPECT_FALSE(ui->settingsButton->isEnabled());
    EXPECT_FALSE(ui->loadListButton->isEnabled());
    after(*session);
    const Rows restored = rowsOf(session->table());
    closeSession();

    // The same race without a crash.
    auto reference = makeSession(QString());
    // This sets the counter back to t0, so the reference crosses the wrap at the same moments as
    // the race that crashed.
    before(*reference);
    after(*reference);
    EXPECT_EQ(restored, rowsOf(reference->table()));
    const int r3 = reference->table().findRow(ProtocolTable::kColNumber, "3");
    EXPECT_EQ(reference->table().getCell(ProtocolTable::kColTick, r3), "6345")
        << "3 started 2000 ms after 7 and stopped 8345 ms after 7's start";
    EXPECT_EQ(reference->table().getCell(ProtocolTable::kColTime, r3), formatTime(6345, 2));
    EXPECT_TRUE(errors.empty());
}

// Closed by the operator while 7 and 3 are on the course: the next start offers the race back
// as after a crash, and every time, split and the race clock are what they would have been
// without the close (the tick counter ran on: same boot).
TEST_F(RecoveryWindow, AWindowClosedWhileTheRaceRunsComesBackAsAfterACrash) {
    auto before = [&](RaceSession& f) { threeOnCourseAndTwelveIn(f); };
    // The window closes 4345 ms after 7's start, so 21 starts 64345 ms into the race. 3 stops at
    // 64845 and had started at 2000, a time of 62845 ms; 7 gets 65622 ms and 21 gets 1287 ms.
    auto after = [&](RaceSession& f) {
        ticks.advance(60000); // the time the program was closed
        start(f, "21");
        ticks.advance(500);
        stop(f, "3");
        ticks.advance(777);
        stop(f, "7");
        ticks.advance(10);
        stop(f, "21");
    };

    open();
    form->show();
    before(*session);
    const Rows atClose = rowsOf(session->table());
    // The first close takes kNo and the second kYes, in the order queued.
    question.answers = {kNo, kYes};
    form->close();
    ASSERT_EQ(question.shown.size(), 1u);
    EXPECT_EQ(question.shown[0].question, "Beenden?\nNoch 2 auf der Strecke.");
    EXPECT_EQ(question.shown[0].focus, YesNoQuestion::Focus::Keep);
    EXPECT_TRUE(form->isVisible()) << "Nein keeps the program";
    form->close();
    ASSERT_EQ(question.shown.size(), 2u);
    EXPECT_FALSE(form->isVisible());
    // What the program runs once its window has closed.
    session->shutDown();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("T.txt")))) << "autosaved all the same";
    // Two numbers are still on the course, so a written autosave alone is no reason to remove the
    // recovery file.
    EXPECT_TRUE(QFile::exists(file()));
    closeSession();

    question.answers = {kYes};
    question.shown.clear();
    open();
    ASSERT_EQ(question.shown.size(), 1u);
    EXPECT_EQ(question.shown[0].question, "Protokoll der letzten Sitzung wiederherstellen?\n"
                                          "3 Teilnehmer, davon 2 auf der Strecke.");
    EXPECT_EQ(question.shown[0].focus, YesNoQuestion::Focus::Yes);
    EXPECT_EQ(rowsOf(session->table()), atClose);
    EXPECT_TRUE(session->race().clockRunning());
    EXPECT_EQ(session->race().raceStartTick(), 100000);
    EXPECT_TRUE(ui->clockTimer->isActive());
    EXPECT_FALSE(ui->settingsButton->isEnabled());
    EXPECT_TRUE(errors.empty());
    after(*session);
    const Rows restored = rowsOf(session->table());
    const int r21 = session->table().findRow(ProtocolTable::kColNumber, "21");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColSplit, r21), formatTime(64345, 2))
        << "the race clock ran on while the program was closed";
    // Ended and everyone in: this close leaves nothing to offer.
    ui->endButton->click();
    question.answers = {kYes};
    form->show();
    form->close();
    EXPECT_EQ(question.shown.back().question, "Beenden?");
    session->shutDown();
    EXPECT_FALSE(QFile::exists(file()));
    closeSession();

    // The same race without the close.
    ticks.set(100000);
    // The counter has just been put back to 100000, where the race with the close began, so the
    // start ticks in the rows can match too.
    auto reference = makeSession(QString());
    before(*reference);
    after(*reference);
    EXPECT_EQ(restored, rowsOf(reference->table()));
}

// Restarts one race twice: first as ended, then as running again after a late start. The file has
// to tell these two states apart.
TEST_F(RecoveryWindow, AnEndedRaceComesBackEndedAndALateStartAfterEndComesBackRunning) {
    open();
    start(*session, "1");
    start(*session, "2");
    ui->endButton->click();
    restart(kYes);
    EXPECT_FALSE(session->race().clockRunning());
    expectRaceButtons(false, false, false, true);
    EXPECT_EQ(session->race().color(RaceButton::Reset), Colors::Black);

    // A latecomer after END (the spare row chosen anew, as after END): the clock runs again,
    // END stays off, RESET stays on.
    session->table().selectRow(1);
    // The last row was already the current one after END and the restart. With row 1 selected in
    // between, the choice of the last row made by start is a change of selection again.
    start(*session, "3");
    // The second restart is compared with this very state, so the test stops here if it was not
    // reached.
    ASSERT_EQ(session->race().recoveryState(), (RaceRecoveryState{true, 100000, true, true}));
    restart(kYes);
    EXPECT_TRUE(session->race().clockRunning());
    EXPECT_EQ(session->race().recoveryState(), (RaceRecoveryState{true, 100000, true, true}));
    EXPECT_FALSE(session->race().enabled(RaceButton::End));
    EXPECT_TRUE(session->race().enabled(RaceButton::Reset));
    EXPECT_TRUE(errors.empty());
}

// Ticks of one boot mean nothing against the counter of another. The rows therefore come back
// unchanged, but the race clock does not go on.
TEST_F(RecoveryWindow, AfterARebootTheProtocolComesBackAndTheRaceStandsEnded) {
    for (const std::string newBoot : {"boot-b", ""}) {
        SCOPED_TRACE(newBoot);
        boot.id = "boot-a";
        // The previous pass ends without shutDown and leaves its file behind. If it stayed, this
        // pass would begin with a restore question.
        QFile::remove(file());
        errors.clear();
        open();
        start(*session, "5");
        start(*session, "6");
        ticks.advance(5000);
        stop(*session, "5");
        const Rows atCrash = rowsOf(session->table());
        boot.id = newBoot;
        ticks.set(42); // a new boot counts from near zero
        restart(kYes);

        EXPECT_EQ(rowsOf(session->table()), atCrash);
        EXPECT_FALSE(session->race().clockRunning());
        // RESET is the one button left on, as after END, although END was not pressed before the
        // crash.
        expectRaceButtons(false, false, false, true);
        EXPECT_FALSE(ui->settingsButton->isEnabled());
        EXPECT_EQ(session->race().recoveryState(),
                  (RaceRecoveryState{false, 0, false, true, false, false}));
        // One message has to name both the restart and the need to act by hand, since 6 was still
        // on the course.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("neu gestartet"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("von Hand"), std::string::npos) << errors[0];

        // A late start afterwards begins a new race clock of this boot.
        start(*session, "8");
        // The counter still stands at 42, so this is the new start tick and not the 100000 of the
        // old race.
        EXPECT_EQ(session->race().raceStartTick(), 42);
        closeSession();
    }
}

// A start list without a started race holds no ticks, so the changed boot costs nothing: there is
// no message, START is on and the settings stay open.
TEST_F(RecoveryWindow, AfterARebootAProtocolWithoutARaceComesBackAsItWas) {
    open();
    const QString list = dir.filePath(QStringLiteral("liste.txt"));
    writeBytes(list, "31\r\n32\r\n");
    dialogs.openAnswers = {list};
    session->commands().loadStartList();
    boot.id = "boot-b";
    restart(kYes);
    // The list fills the table from row 1, which puts its second number in row 2.
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 2), "32");
    expectRaceButtons(true, false, false, false);
    EXPECT_TRUE(ui->settingsButton->isEnabled());
    EXPECT_TRUE(errors.empty());
}

// Declining the restore must not lose the old race: its file moves aside with the same bytes and
// can still be loaded later.
TEST_F(RecoveryWindow, NeinKeepsTheFileAsideUnderADatedNameAndStartsFresh) {
    open();
    start(*session, "9");
    const Rows atCrash = rowsOf(session->table());
    session->flushRecovery();
    // Read before the restart, while the file still has its plain name.
    const std::string bytes = readBytes(file());
    restart(kNo);

    EXPECT_EQ(question.shown.size(), 1u);
    // Two rows are what an untouched table has.
    EXPECT_EQ(session->table().rowCount(), 2);
    EXPECT_FALSE(session->race().clockRunning());
    expectRaceButtons(true, false, false, false);
    const QStringList kept = folderEntries();
    ASSERT_EQ(kept.size(), 1);
    // The date, hour and minute stand between the T and the extension. T.recovery itself would not
    // match, so the plain name has to be free again.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^T-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.recovery$"))
            .match(kept[0])
            .hasMatch())
        << kept[0].toStdString();
    EXPECT_EQ(readBytes(folder() + "/" + kept[0]), bytes);
    EXPECT_TRUE(errors.empty());

    // The kept file opens through the ordinary load command.
    dialogs.openAnswers = {folder() + "/" + kept[0]};
    session->commands().loadProtocol();
    EXPECT_EQ(rowsOf(session->table()), atCrash);

    // This session keeps its own file from its first change on.
    session->table().selectRow(session->table().rowCount() - 1);
    ui->startItem->trigger();
    EXPECT_TRUE(fileState());
}

// A file that does not parse must neither raise the question nor prevent the start. It moves aside
// with its bytes intact, and one message names the place.
TEST_F(RecoveryWindow, AMalformedFileIsKeptAsideAndTheProgramStartsFresh) {
    open();
    start(*session, "4");
    session->flushRecovery();
    const std::string good = readBytes(file());
    closeSession();
    // The two cuts come from a file that a session really wrote: one lacks its last 10 bytes, the
    // other keeps just its first 20.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", "\x01\x02 kein Protokoll \xFF"},
        {"cut in the state", good.substr(0, good.size() - 10)},
        {"cut in the protocol", good.substr(0, 20)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous pass kept aside, so a single entry in the folder can only
        // belong to this pass.
        for (const QString& f : folderEntries())
            QFile::remove(folder() + "/" + f);
        writeBytes(file(), c.bytes);
        errors.clear();
        question.shown.clear();
        open();
        EXPECT_TRUE(question.shown.empty());
        ASSERT_EQ(errors.size(), 1u);
        const QStringList kept = folderEntries();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_NE(errors[0].find(kept[0].toStdString()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("beschädigt"), std::string::npos) << errors[0];
        EXPECT_EQ(readBytes(folder() + "/" + kept[0]), c.bytes);
        EXPECT_EQ(session->table().rowCount(), 2);
        expectRaceButtons(true, false, false, false);
        closeSession();
    }
}

TEST_F(RecoveryWindow, ANormalShutdownRemovesTheFileOnlyOnceTheAutosaveIsWritten) {
    // An ended race with everyone in: the autosave holds all there is.
    open();
    start(*session, "1");
    ticks.advance(1000);
    stop(*session, "1");
    ui->endButton->click();
    session->flushRecovery();
    ASSERT_TRUE(QFile::exists(file()));
    session->shutDown();
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("T.txt"))));
    closeSession();
    question.shown.clear();
    open();
    EXPECT_TRUE(question.shown.empty()) << "nothing to offer";
    EXPECT_EQ(session->table().rowCount(), 2);
    closeSession();

    // The autosave cannot be written: the protocol is nowhere else, so the file stays, with the
    // last change in it.
    QFile::remove(dir.filePath(QStringLiteral("T.txt")));
    // A folder at the autosave's path makes that write fail. The file from the first part is
    // removed beforehand, because mkdir cannot take a name already in use.
    QDir().mkdir(dir.filePath(QStringLiteral("T.txt")));
    open();
    start(*session, "2");
    session->flushRecovery();
    // Left unflushed on purpose: shutDown itself has to bring this start into the recovery file.
    start(*session, "3");
    session->shutDown();
    EXPECT_EQ(dialogs.errorBoxes.size(), 1u);
    closeSession();
    const auto state = parseRecoveryFile(readBytes(file()));
    ASSERT_TRUE(state);
    EXPECT_NE(readBytes(file()).find(",3,"), std::string::npos);
}

TEST_F(RecoveryWindow, AFailingWriteShowsInTheCaptionUntilAWriteSucceeds) {
    open();
    QDir().mkpath(file()); // a folder in the file's place cannot be replaced
    start(*session, "1");
    session->flushRecovery();
    // Pending events run before the caption is read, since the result of a write may reach the
    // window through the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("T 1.2 - ")))
        << form->windowTitle().toStdString();
    EXPECT_TRUE(errors.empty()) << "no box that would take the keys in a race";

    QDir(file()).removeRecursively();
    // The path is free again, and a new change gives the session something to write.
    start(*session, "2");
    session->flushRecovery();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("T 1.2"));
    EXPECT_TRUE(parseRecoveryFile(readBytes(file())));
}

// The second session gets the same folder while the first one still runs. It has to notice that,
// warn once and go on without a file.
TEST_F(RecoveryWindow, ASecondRunningCopyKeepsNoRecoveryFile) {
    open();
    start(*session, "1");
    session->flushRecovery();
    const std::string firstFile = readBytes(file());
    auto second = makeSession(folder());
    EXPECT_TRUE(question.shown.empty()) << "not asked to restore a live race";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("andere Sitzung"), std::string::npos) << errors[0];
    EXPECT_TRUE(second->recoveryFileName().isEmpty());
    start(*second, "2");
    // Without a file name of its own, neither this flush nor the shutdown may write or remove
    // anything at the first session's path.
    second->flushRecovery();
    second->shutDown();
    EXPECT_EQ(readBytes(file()), firstFile);
}
