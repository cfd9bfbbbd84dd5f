/*
 * Drives the race timer's main window through simulated keys, mouse clicks, dialogs and serial
 * events, then checks what reached the protocol table, race control, the stored settings and the
 * live results server. The tests run a session on fakes held by the fixture, whose tick counter
 * stands still until a test advances it, so the expected times are exact. Settings are changed
 * inside a modal dialog: the action has to be queued first and the dialog opened afterwards,
 * because opening it blocks until the action has closed it. Serial, network and notice effects
 * arrive later through the event loop and are therefore waited for with a time limit.
 */
#include "app/ProtocolPanelCommands.h"
#include "barrier/LightBarrier.h"
#include "barrier/SerialLine.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "gui/dialogs/SettingsDialog.h"
#include "gui/widgets/ClockPanel.h"
#include "gui/widgets/Led.h"
#include "gui/widgets/StartNumberComboBox.h"
#include "platform/linux/FileRegistry.h"
#include "reports/FileTestUtil.h"
#include "server/LiveService.h"
#include "support/CurrentDirScope.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "support/LoopbackHttp.h"
#include "support/WindowFixture.h"
#include "timing/Participants.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
class Wiring : public WindowFixture {
protected:
    // The tick counter begins at 20000, which is why a competitor started before any advance shows
    // "20000" in the tick cell.
    Wiring() : WindowFixture(20000) {}
    // Closes a session that is still open first, so a test can call this twice to play a restart.
    // The registry is passed on by address and must outlive the session.
    void makeForm(Registry& reg) {
        closeSession();
        startActiveSession(services(dir.filePath("T"), &reg));
    }
    // Runs action inside the settings dialog's modal loop, once it shows.
    void inSettingsDialog(std::function<void(SettingsDialog&)> action) {
        // Call this before the dialog is opened. The opening call does not return while the dialog
        // is up, so the action has to come from a timer that the dialog's own event loop keeps
        // serving.
        auto* poll = new QTimer(form);
        // Shared because the timer's lambda outlives this function and needs a count that persists
        // between its timeouts.
        auto waited = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, form, [this, poll, waited, action] {
            SettingsDialog& d = *(&session->settingsDialog());
            if (!d.isVisible()) {
                // At 10 ms a poll this gives up after about 5 seconds, so a dialog that never
                // shows becomes a test failure.
                if (++*waited > 500) {
                    poll->deleteLater();
                    ADD_FAILURE() << "no settings dialog";
                }
                return;
            }
            // Stopped before the action runs: the action may itself process events, and another
            // timeout would then run it a second time.
            poll->stop();
            poll->deleteLater();
            action(d);
        });
        poll->start(10);
    }
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
    // hand to reach slots that listen for a real selection.
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};
} // namespace

TEST_F(Wiring, EnterInTheNumberBoxStartsAndStopsByNumber) {
    makeForm(registry);
    // Keys other than Enter only edit the box.
    ui->startNumberBox->setFocus();
    for (const Qt::Key k :
         {Qt::Key_1, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Up})
        QTest::keyClick(form->windowHandle(), k);
    // Row 0 holds no competitor, so row 1 is the first one; it must still be empty although a
    // digit was typed.
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "");
    EXPECT_FALSE(session->race().clockRunning());

    type("12");
    // 12 starts at tick 20000 and 7 at 21000, so the two have different running times when they
    // are stopped later.
    ticks.advance(1000);
    type("7");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "12");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 2), "7");
    EXPECT_EQ(ui->startNumberBox->text(), "");
    EXPECT_EQ(ui->startNumberBox->textColor(), Colors::Red) << "emptied by START, red on release";

    // With the spare row selected Enter would start it; with a runner selected it stops by number.
    session->table().selectRow(1);
    ticks.advance(4000);
    type("7");
    // 7 stops at tick 25000, 4000 after its start, which gives "4,00". Its row moves ahead of 12,
    // which was started first, so the row numbers checked from here on are swapped.
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "7");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, 1), "4,00");
    EXPECT_EQ(session->table().currentRow(), 2) << "12 still runs";
    EXPECT_EQ(ui->startNumberBox->text(), "12");

    // A number that is in no row stops the selected competitor.
    ticks.advance(1000);
    type("99");
    // The stop falls at 26000, 6000 ticks after 12 started. 12 keeps row 2 and its own number; the
    // unknown 99 is not written over it.
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, 2), "6,00");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 2), "12");
}

// The box hands the model what it shows: an umlaut is looked up as itself, a letter Windows-1252
// lacks as the '?' that the protocol's files would hold.
TEST_F(Wiring, TypedLettersAreLookedUpAsTheFilesHoldThem) {
    makeForm(registry);
    // Row 0 plus two competitors. The cells are set directly, without a start, because the lookup
    // only needs the numbers to be there.
    session->table().setRowCount(3);
    session->table().setCell(ProtocolTable::kColNumber, 1, "Jö");
    session->table().setCell(ProtocolTable::kColNumber, 2, "1?");
    const auto typed = [this](const QString& text) {
        ui->startNumberBox->setFocus();
        ui->startNumberBox->setText("");
        // Each character is sent as key text with an unknown key code, so letters that have no key
        // constant take the same path as the others.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, ui->startNumberBox, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        EXPECT_EQ(ui->startNumberBox->currentText(), text) << "the box shows what was typed";
        return ui->startNumberBox->textColor();
    };
    // Black means the number was found in the table, red that it was not. "jö" stays red because
    // case counts, "1Ω" is looked up as "1?" and matches row 2, and "Ω" becomes "?", which no row
    // holds.
    EXPECT_EQ(typed(QStringLiteral("Jö")), Colors::Black);
    EXPECT_EQ(typed(QStringLiteral("jö")), Colors::Red);
    EXPECT_EQ(typed(QStringLiteral("1Ω")), Colors::Black);
    EXPECT_EQ(typed(QStringLiteral("Ω")), Colors::Red);
}

TEST_F(Wiring, StartListFillsTheProtocolAndTheBox) {
    makeForm(registry);
    const QString list = dir.filePath("liste.txt");
    writeBytes(list, "101\r\n102\r\n103\r\n");
    dialogs.openAnswers = {list};
    QTest::mouseClick(ui->loadListButton, Qt::LeftButton);
    // Three numbers and row 0 make four rows.
    EXPECT_EQ(session->table().rowCount(), 4);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 3), "103");
    EXPECT_EQ(ui->startNumberBox->comboStyle(), ComboBoxStyle::DropDown);
    EXPECT_EQ(ui->startNumberBox->text(), "101");
    key(Qt::Key_F5);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTick, 1), "20000");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "101");
    // The first start locks the list button, since loading a list would replace the protocol of a
    // running race.
    EXPECT_FALSE(ui->loadListButton->isEnabled());

    // An empty list is refused by the table with the report, and the protocol stays.
    QFile empty(dir.filePath("leer.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    dialogs.openAnswers = {empty.fileName()};
    session->table().selectRow(1);
    ui->loadListButton->setEnabled(true); // as after RESET
    QTest::mouseClick(ui->loadListButton, Qt::LeftButton);
    // Comparing the whole vector also proves that the first list and the start reported nothing.
    EXPECT_EQ(errors, std::vector<std::string>{"Rowsize too small."});
    EXPECT_EQ(session->table().rowCount(), 4);
}

// The start-list button offers the participant list beside the text file; a ".csv" fills the
// protocol with its numbers and race control with its riders, and a faulty one is refused with
// its line, the protocol unchanged.
TEST_F(Wiring, TheStartListButtonLoadsAParticipantList) {
    makeForm(registry);
    const QString list = dir.filePath("teilnehmer.csv");
    // The UTF-8 text is spelled in byte escapes, and the literal is split before "d" because a hex
    // escape would otherwise swallow that letter as another digit. The data covers a byte order
    // mark, a quoted field with a comma in it, and numbers that are not in ascending order.
    writeBytes(list, "\xEF\xBB\xBFNr.;Name;Verein;Klasse\r\n"
                     "7;J\xC3\xBCrgen M\xC3\xBCller;\"RSV Tal, e.V.\";Herren\r\n"
                     "3;\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87;KS \xC5\x81\xC3\xB3"
                     "d\xC5\xBA;Herren\r\n"
                     "9;Eva Berg;TSV;Damen\r\n");
    dialogs.openAnswers = {list};
    QTest::mouseClick(ui->loadListButton, Qt::LeftButton);
    ASSERT_EQ(dialogs.openFilters.size(), 1U);
    EXPECT_EQ(dialogs.openFilters[0],
              (std::vector<std::string>{"Text file (*.txt)", "Teilnehmerliste (*.csv)"}));
    // The message operand is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(session->table().rowCount(), 4);
    // The rows keep the order of the file: 7, 3, 9.
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 2), "3");
    EXPECT_EQ(ui->startNumberBox->text(), "7");
    const ParticipantList& riders = session->race().participants();
    ASSERT_EQ(riders.size(), 3U);
    EXPECT_EQ(riders.find("3")->name, "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87");
    EXPECT_EQ(riders.find("7")->club, "RSV Tal, e.V.");
    // Herren occurs twice in the file but is listed once, and the categories come in order of
    // first appearance, not alphabetically.
    EXPECT_EQ(riders.categories(), (std::vector<std::string>{"Herren", "Damen"}));

    const QString bad = dir.filePath("doppelt.CSV");
    writeBytes(bad, "Nr.;Name\n1;A\n1;B\n");
    dialogs.openAnswers = {bad};
    QTest::mouseClick(ui->loadListButton, Qt::LeftButton);
    EXPECT_EQ(errors, std::vector<std::string>{"Teilnehmerliste \"" + bad.toStdString() +
                                               "\", Zeile 3: die Startnummer 1 steht schon in "
                                               "Zeile 2."});
    EXPECT_EQ(session->table().rowCount(), 4);
    // The riders of the earlier list must survive as well, otherwise the protocol and race control
    // would no longer belong together.
    EXPECT_EQ(session->race().participants().size(), 3U);
}

TEST_F(Wiring, SettingsDialogPreviewsCancelsAndConfirms) {
    makeForm(registry);
    // Index 2 stands for accuracy 0, index 1 for accuracy 1. Choosing it narrows the clock panel
    // at once as a preview, which Cancel has to undo.
    inSettingsDialog([](SettingsDialog& d) {
        choose(d.digitsBox, 2);
        d.cancelButton->click();
    });
    // Starts at a value other than the expected 2, so the later check fails if the action never
    // runs.
    int shownIndex = -1;
    session->openSettings();
    EXPECT_EQ(session->race().accuracy(), 2);
    EXPECT_EQ(ui->clockPanel->width(), 446) << "the preview is taken back";

    // Nothing is chosen this time: OK confirms the index left over from the cancelled showing. The
    // action stays queued until Alt+E opens the dialog below.
    inSettingsDialog([&](SettingsDialog& d) {
        shownIndex = d.digitsIndex();
        d.okButton->click();
    });
    // Alt+E opens it also during a race, while the button is disabled.
    ui->startItem->trigger();
    ASSERT_FALSE(ui->settingsButton->isEnabled());
    key(Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(shownIndex, 2) << "the last choice shows again, also after Abbrechen";
    EXPECT_EQ(session->race().accuracy(), 0);
    EXPECT_EQ(ui->clockPanel->width(), 325);
    // The second start comes 61.005 seconds after the first. With accuracy 0 the split shows no
    // fraction, so 1 minute 1 second reads "1.01".
    ticks.advance(61005);
    ui->startItem->trigger();
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColSplit, 2), "1.01");
}

TEST_F(Wiring, SettingsSurviveARestartThroughTheRealFile) {
    // Declared in the test and used by both sessions, so the second one reads back what the first
    // one wrote to disk.
    FileRegistry fileRegistry(dir.filePath("config"));
    makeForm(fileRegistry);
    inSettingsDialog([](SettingsDialog& d) {
        choose(d.digitsBox, 1);
        d.liveGroup->setChecked(true);
        d.livePortBox->setValue(9123);
        QTest::keyClicks(d.eventNameBox, QStringLiteral("Bergzeitfahren "));
        // Letters without a key of their own come as an input method gives them.
        d.eventNameBox->insert(QStringLiteral("Łódź"));
        d.okButton->click();
    });
    session->openSettings();
    EXPECT_EQ(session->commands().eventName(), "Bergzeitfahren Łódź");
    // Abbrechen keeps the name the session has.
    inSettingsDialog([](SettingsDialog& d) {
        d.eventNameBox->clear();
        d.cancelButton->click();
    });
    session->openSettings();
    EXPECT_EQ(session->commands().eventName(), "Bergzeitfahren Łódź");
    // Resized before the shutdown, because the window size is among the things the next session
    // must restore.
    form->resize(900, 450);
    session->shutDown();
    ASSERT_TRUE(dialogs.errorBoxes.empty());

    makeForm(fileRegistry);
    EXPECT_EQ(session->commands().eventName(), "Bergzeitfahren Łódź")
        << "letters outside Windows-1252 come back from the file";
    std::string shown;
    inSettingsDialog([&shown](SettingsDialog& d) {
        shown = d.eventName();
        d.cancelButton->click();
    });
    session->openSettings();
    EXPECT_EQ(shown, "Bergzeitfahren Łódź") << "the dialog shows the stored name";
    EXPECT_EQ(session->race().accuracy(), 1);
    EXPECT_EQ(session->livePort(), 9123);
    EXPECT_EQ(form->size(), QSize(900, 450));
    EXPECT_TRUE(QFile::exists(dir.filePath("config/Software/T.reg")));
}

// The start schedule goes into race control after OK, and is written with the settings; while
// the race runs (after the first START until RESET) it is shown locked and not taken back.
TEST_F(Wiring, ScheduleThroughTheSettingsDialogOnlyBeforeTheRace) {
    makeForm(registry);
    inSettingsDialog([](SettingsDialog& d) {
        EXPECT_TRUE(d.scheduleEditable());
        d.firstStartBox->setFocus();
        QTest::keyClicks(d.firstStartBox, QStringLiteral("10:00:00"));
        d.startIntervalBox->setValue(30);
        choose(d.startModeBox, 2);
        d.windowBeforeBox->setValue(4);
        d.windowAfterBox->setValue(6);
        d.okButton->click();
    });
    session->openSettings();
    // 10:00:00 is held as seconds since midnight: 10 * 3600 = 36000. Mode index 2 is
    // StartMode::Window.
    const ScheduleSettings planned{36000, 30, StartMode::Window, 4, 6};
    EXPECT_EQ(session->race().scheduleSettings(), planned);
    // Written at once: a crash before the close must not lose the start mode.
    {
        const FakeRegistry::Values& stored =
            registry.keys[{RegistryHive::CurrentUser, "software\\t"}];
        // Asserted first because at() throws on a missing name, which would end the test without
        // saying which value was absent.
        ASSERT_TRUE(stored.count("startmode"));
        EXPECT_EQ(stored.at("startmode"), FakeRegistry::Value(2));
    }
    // Abbrechen takes nothing.
    inSettingsDialog([](SettingsDialog& d) {
        choose(d.startModeBox, 0);
        d.cancelButton->click();
    });
    session->openSettings();
    EXPECT_EQ(session->race().scheduleSettings(), planned);

    type("12");
    ASSERT_FALSE(session->race().setupAllowed()) << "the race has started";
    bool locked = false;
    inSettingsDialog([&locked](SettingsDialog& d) {
        // Three signs of the lock are gathered into one flag: the dialog's own answer, the
        // disabled box and the tooltip that gives the reason.
        locked = !d.scheduleEditable() && !d.startModeBox->isEnabled() &&
                 d.startModeBox->toolTip().contains(QStringLiteral("gesperrt"));
        // Whatever the locked controls hold, OK takes only the other settings.
        d.setSchedule({});
        d.eventNameBox->setText(QStringLiteral("Nachtrennen"));
        d.okButton->click();
    });
    session->openSettings();
    EXPECT_TRUE(locked);
    EXPECT_EQ(session->race().scheduleSettings(), planned);
    EXPECT_EQ(session->commands().eventName(), "Nachtrennen");

    session->race().endRace();
    // The answer must be queued before reset(), which asks its question during the call.
    question.answers.push_back(YesNoQuestion::kYes);
    session->race().reset();
    ASSERT_TRUE(session->race().setupAllowed());
    inSettingsDialog([](SettingsDialog& d) {
        EXPECT_TRUE(d.scheduleEditable());
        EXPECT_EQ(d.firstStartBox->text(), QStringLiteral("10:00:00")) << "shows the race's";
        d.firstStartBox->clear();
        choose(d.startModeBox, 1);
        d.okButton->click();
    });
    session->openSettings();
    // An emptied first start is held as -1. The interval and the window of 4 and 6 were not
    // touched and stay, even though the mode is no longer Window.
    const ScheduleSettings changed{-1, 30, StartMode::Planned, 4, 6};
    EXPECT_EQ(session->race().scheduleSettings(), changed);

    session->shutDown();
    const FakeRegistry::Values& stored = registry.keys[{RegistryHive::CurrentUser, "software\\t"}];
    const std::vector<std::pair<std::string, std::int32_t>> expected{
        {"firststart", -1},       {"startinterval", 30},   {"startmode", 1},
        {"startwindowbefore", 4}, {"startwindowafter", 6},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(stored.count(name));
        EXPECT_EQ(stored.at(name), FakeRegistry::Value(value));
    }
}

// The dialog shows the session's live port at each showing; only OK hands a change back, also
// when the light barrier's port chosen with it fails to open.
TEST_F(Wiring, LivePortThroughTheSettingsDialog) {
    serialLine.present = {5};
    // Any attempt to open the port fails with this error; it takes effect in the last step, the
    // one that chooses a port.
    serialLine.openError = EBUSY;
    makeForm(registry);
    struct Step {
        const char* what;
        bool ok;
        bool check;
        int port;
        bool choosePort;
        bool shownChecked;
        int shownPort;
        int livePort;
    };
    // Ports free on the loopback, where the tests' sessions serve the pages.
    const int a = freeLoopbackPort();
    int b = freeLoopbackPort();
    // The helper may hand out the same number twice, since nothing occupies the first one yet. The
    // steps need two different ports to tell a kept setting from a changed one.
    while (b == a)
        b = freeLoopbackPort();
    // The steps build on each other: what one leaves in force is what the next must show. While
    // live results are off the dialog shows 8765, so port b, entered in the step that switches
    // them off, is not remembered.
    const Step steps[] = {
        {"switched on", true, true, a, false, false, 8765, a},
        {"another port, cancelled", false, true, b, false, true, a, a},
        {"switched off", true, false, b, false, true, a, 0},
        {"on with a light-barrier port that fails", true, true, b, true, false, 8765, b},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Set to the opposite of the expected value, so the check cannot pass if the action did
        // not run.
        bool shownChecked = !s.shownChecked;
        int shownPort = -1;
        inSettingsDialog([&](SettingsDialog& d) {
            shownChecked = d.liveGroup->isChecked();
            shownPort = d.livePortBox->value();
            d.liveGroup->setChecked(s.check);
            d.livePortBox->setValue(s.port);
            if (s.choosePort)
                choose(d.portBox, 1);
            (s.ok ? d.okButton : d.cancelButton)->click();
        });
        ui->settingsItem->trigger();
        EXPECT_EQ(shownChecked, s.shownChecked);
        EXPECT_EQ(shownPort, s.shownPort);
        EXPECT_EQ(session->livePort(), s.livePort);
    }
    // The live port of the last step is in force all the same: a failing light barrier must not
    // hold back the other settings.
    EXPECT_EQ(errors.size(), 1u) << "the port's failure reported";

    // The pages follow the race on the port now set.
    ui->startItem->trigger();
    QJsonObject json;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // A body that is not a JSON object yields an empty one. Its row count is then 0, so
            // the wait simply asks again until the server delivers the started competitor.
            json = QJsonDocument::fromJson(httpGet(b, "/protokoll.json").body).object();
            return json["rows"].toArray().size() == 1;
        },
        5000));
    EXPECT_EQ(json["rows"].toArray()[0].toObject()["state"].toString(), "running");
}

// While the session's results server listens, the address line shows where the pages are
// reached; it goes when the results are switched off.
TEST_F(Wiring, TheAddressLineFollowsTheServer) {
    makeForm(registry);
    const quint16 port = freeLoopbackPort();
    // Taken from the same service that serves the pages, so the expected addresses fit the machine
    // the test runs on.
    const QStringList addresses = LiveService::addresses(port);
    if (addresses.isEmpty())
        GTEST_SKIP() << "this machine has no IPv4 address beside the loopback to show";
    // Asks whether the label would show within the form, which leaves out whether the form itself
    // is on the screen.
    const auto shown = [this] { return ui->liveAddressLabel->isVisibleTo(form); };
    EXPECT_FALSE(shown()) << "nothing served at the start";
    inSettingsDialog([&](SettingsDialog& d) {
        d.liveGroup->setChecked(true);
        d.livePortBox->setValue(port);
        d.okButton->click();
    });
    ui->settingsItem->trigger();
    // Sooner than the address line's own check of the machine's addresses comes round.
    ASSERT_TRUE(QTest::qWaitFor(shown, 5000));
    EXPECT_EQ(ui->liveAddressLabel->toolTip(), addresses.join(QLatin1Char('\n')));

    inSettingsDialog([](SettingsDialog& d) {
        d.liveGroup->setChecked(false);
        d.okButton->click();
    });
    ui->settingsItem->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(); }, 5000));
    EXPECT_EQ(session->livePort(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Wiring, ALivePortInUseIsToldOnceAndTimingGoesOn) {
    // Listening on port 0 lets the system pick a free port, which then stays occupied for as long
    // as this server is open.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    makeForm(registry);
    inSettingsDialog([&](SettingsDialog& d) {
        d.liveGroup->setChecked(true);
        d.livePortBox->setValue(squatter.serverPort());
        d.okButton->click();
    });
    ui->settingsItem->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.empty(); }, 5000));
    // Gives a repeated report time to arrive; without the pause a second message could slip past
    // the count of one.
    QTest::qWait(200);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix. The text after the bracket is left unchecked
    // because the system's reason can differ.
    EXPECT_EQ(errors[0].rfind("Live-Ergebnisse: Port " + std::to_string(squatter.serverPort()) +
                                  " kann nicht geöffnet werden (",
                              0),
              0u)
        << errors[0];
    EXPECT_TRUE(ui->liveAddressLabel->isHidden())
        << "no address line for a server that does not listen";
    key(Qt::Key_F5);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "1");

    // Its holder lets go; the same port confirmed again now opens.
    const quint16 port = squatter.serverPort();
    // The number was read beforehand because a closed QTcpServer reports port 0.
    squatter.close();
    inSettingsDialog([&](SettingsDialog& d) {
        // The refused port is still in the dialog as entered, so plain OK is enough to try it
        // again.
        EXPECT_TRUE(d.liveGroup->isChecked());
        EXPECT_EQ(d.livePortBox->value(), port);
        d.okButton->click();
    });
    ui->settingsItem->trigger();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return httpGet(port, "/protokoll.json").status == 200; }, 5000));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Wiring, ConfiguredLightBarrierOpensAndTriggersStartAndStop) {
    // Must be stored before makeForm, because the session opens the configured port while it
    // starts.
    registry.keys[{RegistryHive::CurrentUser, "software\\t"}] = {{"port", 5}, {"alg", 0}};
    serialLine.present = {5};
    makeForm(registry);
    ASSERT_TRUE(serialLine.isOpen);
    EXPECT_EQ(serialLine.opened, std::vector<int>{5});
    EXPECT_TRUE(ui->startLed->isVisible());
    // Green is the armed gate and red the disarmed one, so a fresh session takes an edge as a
    // start.
    EXPECT_EQ(ui->startLed->kind(), LedKind::Green);
    EXPECT_EQ(ui->stopLed->kind(), LedKind::Red);
    ASSERT_EQ((&session->settingsDialog())->portItemCount(), 2);
    EXPECT_EQ(session->settingsDialog().portBox->itemText(1), QStringLiteral("COM5"));
    EXPECT_EQ(session->settingsDialog().portItemNumber(1), 5);

    // DSR on: START on the current row.
    serialLine.pushEvent(ModemStatus::kDsrOn);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session->table().getCell(ProtocolTable::kColTick, 1) == "20000"; }, 5000));

    // Arm the stop LED, disarm the start LED: the next edge of the right polarity stops.
    QTest::mouseClick(ui->stopLed, Qt::LeftButton);
    QTest::mouseClick(ui->startLed, Qt::LeftButton);
    // Row 1 holds the running competitor, and a stop from the barrier goes to the selected row.
    session->table().selectRow(1);
    ticks.advance(2500);
    // The line has to drop first: DSR is still on from the start, and only a change back to on is
    // a new edge. With 2500 ticks gone since the start the time is "2,50".
    serialLine.pushEvent(0);
    serialLine.pushEvent(ModemStatus::kDsrOn);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session->table().getCell(ProtocolTable::kColTime, 1) == "2,50"; }, 5000));

    session->shutDown();
    EXPECT_FALSE(serialLine.isOpen);
}

TEST_F(Wiring, AFailingPortIsClosedAndReportedOnce) {
    registry.keys[{RegistryHive::CurrentUser, "software\\t"}] = {{"port", 5}};
    serialLine.present = {5};
    makeForm(registry);
    ASSERT_TRUE(ui->startLed->isVisible());
    serialLine.failWait(5);
    // Told in a box beside the window that leaves the keys to the race, not as a modal error.
    const auto notices = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "barrierFailure" && w->isVisible())
                boxes.push_back(qobject_cast<QMessageBox*>(w));
        return boxes;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices().empty(); }, 5000));
    // Leaves time for a duplicate notice before counting.
    QTest::qWait(50);
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_FALSE(notices()[0]->isModal());
    EXPECT_EQ(notices()[0]->text().toStdString(),
              "Die Lichtschranke an COM5 ist ausgefallen (Systemfehler 5). START und STOPP weiter "
              "mit F5 und F9.");
    EXPECT_TRUE(errors.empty());
    // Together with the empty error list this shows that nothing blocks the main window, which the
    // F5 below relies on.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(ui->startLed->isVisible());
    EXPECT_FALSE(serialLine.isOpen);
    // The operator goes on with F5 while the notice is still open.
    key(Qt::Key_F5);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTick, 1), "20000")
        << "keys still time the race";
    notices()[0]->close();
}
