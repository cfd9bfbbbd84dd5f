/*
 * Drives the race window through its real widgets and checks the results in the protocol table,
 * the settings store and the recorded questions and errors. The tests send keys and mouse events
 * as an operator would, while clock, registry, serial line and dialogs are fakes that the test
 * sets and reads. Race time moves only through ticks.advance, so exact times can be expected. One
 * fixture starts a session before each test; the other leaves that to the test, because the store
 * must be filled before a session reads it. Settings and autosave are written by shutDown, so
 * checks on them come after it.
 */
#include "app/ProtocolPanelCommands.h"
#include "barrier/LightBarrier.h"
#include "barrier/SerialLine.h"
#include "base/RaceTimerError.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "gui/dialogs/HelpWindow.h"
#include "gui/widgets/ClockPanel.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/Led.h"
#include "gui/widgets/ProtocolGrid.h"
#include "gui/widgets/StartNumberComboBox.h"
#include "platform/linux/FileRegistry.h"
#include "reports/FileTestUtil.h"
#include "reports/HtmlReport.h"
#include "support/CurrentDirScope.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "support/LoopbackHttp.h"
#include "support/RaceRig.h"
#include "support/SettingsWriteOrder.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {
// Fixture for the tests that need a running window: each gets a fresh session of a program called
// T. The tick counter begins at 10000, which is why a START without any advance before it leaves
// 10000 in the tick cell.
class MainWindow : public WindowFixture {
protected:
    MainWindow() : WindowFixture(10000) {}
    void SetUp() override {
        // An override replaces the base's SetUp, so the base has to be called by name, and before
        // the session is started on top of what it prepares.
        WindowFixture::SetUp();
        startActiveSession(services("/opt/timing/T.exe"));
    }

    // Press and release are sent at the widget's centre, so the pair serves both kinds of button:
    // START and STOP, which act on the press, and ordinary ones such as ENDE, which need the
    // release inside as well.
    void press(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(w, b, {}, w->rect().center());
        QTest::mouseRelease(w, b, {}, w->rect().center());
    }

    // Click on a protocol row (1-based as the table counts).
    void clickRow(int row) {
        // The table counts its heading as row 0, the grid's model does not, so table row 1 is
        // model row 0. The click goes to the viewport because visualRect gives viewport
        // coordinates; sent to the grid itself it would be off by the header's height.
        auto* grid = ui->protocolGrid;
        const QRect r = grid->visualRect(grid->model()->index(row - 1, ProtocolTable::kColNumber));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
};
} // namespace

// Title, registry path, manual and Word template all follow from the executable's path: its
// folder, and its name without the extension. Renaming the program therefore also moves its
// settings to another key.
TEST_F(MainWindow, NamesFollowTheExecutable) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("T 1.2"));
    EXPECT_EQ(session->applicationTitle(), "T");
    EXPECT_EQ(session->registryPath(), "\\Software\\T");
    EXPECT_EQ(session->helpFilePath(), "/opt/timing/T-hilfe.html");
    EXPECT_EQ(session->wordTemplatePath(), "/opt/timing/T.doc");
    EXPECT_EQ(ui->loadButton->toolTip(), QString::fromUtf8("Protokoll öffnen"));
}

// Before the first START only START can be used, and the save, print and export buttons stay off
// because there is no protocol yet. The date timer already runs; the clock timer waits for a race.
TEST_F(MainWindow, StartUpState) {
    EXPECT_TRUE(ui->startNumberBox->hasFocus());
    EXPECT_TRUE(ui->startButton->isEnabled());
    EXPECT_FALSE(ui->stopButton->isEnabled());
    EXPECT_FALSE(ui->endButton->isEnabled());
    EXPECT_FALSE(ui->resetButton->isEnabled());
    EXPECT_EQ(ui->startButton->color(), Colors::Green);
    EXPECT_FALSE(ui->startLed->isVisible());
    EXPECT_FALSE(ui->clockTimer->isActive());
    EXPECT_TRUE(ui->dateTimer->isActive());
    // Row 0 of the table holds the column headings, which is why competitors begin at row 1
    // throughout.
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, 0), "Zeit");
    EXPECT_TRUE(ui->protocolGrid->isColumnHidden(ProtocolTable::kColTick));
    EXPECT_EQ(ui->protocolGrid->horizontalHeader()->sectionSize(ProtocolTable::kColPlace), 52);
    EXPECT_EQ(ui->protocolGrid->horizontalHeader()->sectionSize(ProtocolTable::kColSplit), 100);
    // The time column has no width of its own: it takes what the other visible columns leave, 209
    // pixels being set aside for them. The same sum must hold after each resize.
    EXPECT_EQ(ui->protocolGrid->horizontalHeader()->sectionSize(ProtocolTable::kColTime),
              ui->protocolGrid->clientWidth() - 209);
    for (QToolButton* b :
         {ui->saveButton, ui->printButton, ui->wordButton, ui->spreadsheetButton, ui->htmlButton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(ui->loadButton->isEnabled());
}

// Geometry is checked at the minimum size and again enlarged, since a wrong anchor shows only when
// the window grows. The growth is 1000 - 784 = 216 pixels in width and 500 - 358 = 142 in height,
// the numbers added below.
TEST_F(MainWindow, LayoutAtMinimumAndWhenEnlarged) {
    EXPECT_EQ(form->minimumSize(), QSize(784, 358));
    EXPECT_EQ(ui->protocolPanel->width(), 336);
    EXPECT_EQ(ui->startButton->geometry(), QRect(4, 277, 101, 42));
    EXPECT_EQ(ui->resetButton->geometry(), QRect(367, 277, 76, 42));
    EXPECT_EQ(ui->startNumberBox->geometry(), QRect(138, 242, 95, 30));
    EXPECT_EQ(ui->htmlButton->geometry(), QRect(296, 3, 36, 37));
    EXPECT_EQ(ui->clockOwner->geometry(), QRect(0, 0, 446, 237));

    form->resize(1000, 500);
    // Layout follows the resize through events, so they have to be processed before any geometry
    // is read.
    QApplication::processEvents();
    // The lower buttons and their LEDs keep to the bottom edge and move down by the full 142,
    // while the start number box stays at 242. The extra width goes to the protocol panel, whose
    // right-hand button moves along with it.
    EXPECT_EQ(ui->startButton->y(), 277 + 142);
    EXPECT_EQ(ui->stopButton->y(), 277 + 142);
    EXPECT_EQ(ui->startLed->y(), ui->startButton->y() + 13);
    EXPECT_EQ(ui->stopLed->y(), ui->stopButton->y() + 13);
    EXPECT_EQ(ui->startNumberBox->y(), 242);
    EXPECT_EQ(ui->loadListButton->pos(), QPoint(22, 243));
    EXPECT_EQ(ui->protocolPanel->width(), 336 + 216);
    EXPECT_EQ(ui->htmlButton->x(), 296 + 216);
    EXPECT_EQ(ui->dateLabel->x() + ui->dateLabel->width(), 1000 - 2);
    EXPECT_EQ(ui->protocolGrid->horizontalHeader()->sectionSize(ProtocolTable::kColTime),
              ui->protocolGrid->clientWidth() - 209);

    // A size below the minimum is asked for on purpose: the window must stop at 784 by 358, where
    // the controls still fit.
    form->resize(500, 200);
    QApplication::processEvents();
    EXPECT_GE(form->width(), 784);
    EXPECT_GE(form->height(), 358);
}

// At the window's minimum size a protocol longer than the grid brings the vertical scroll bar:
// the columns make room for it, so none is clipped and the grid never scrolls sideways; every
// column is as wide as its widest text. First with starts only (the splits of a race of hours),
// then with finishes (the times).
TEST_F(MainWindow, AtTheMinimumSizeALongProtocolKeepsAllFourColumnsReadable) {
    form->resize(form->minimumSize());
    auto* grid = ui->protocolGrid;
    // A reference to the live table, so each later call of checkReadable measures the rows as they
    // are at that moment.
    const ProtocolTable& table = session->table();
    // A cell's text with the margins the style draws around it.
    const int margins =
        2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    // Run after each stage of the race. An ASSERT inside leaves only this lambda, not the test, so
    // the later stages are still checked when one fails.
    const auto checkReadable = [&] {
        QApplication::processEvents();
        ASSERT_TRUE(grid->verticalScrollBar()->isVisible()) << "the protocol is longer";
        EXPECT_LE(grid->columnViewportPosition(ProtocolTable::kColSplit) +
                      grid->columnWidth(ProtocolTable::kColSplit),
                  grid->viewport()->width())
            << "Split ends inside the view";
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
        for (int c = 0; c < 4; ++c) {
            int widest = 0;
            // Starts at row 0 so that the heading counts as a text that has to fit, just as the
            // cells do.
            for (int r = 0; r < table.rowCount(); ++r)
                widest = std::max(widest, grid->fontMetrics().horizontalAdvance(
                                              QString::fromStdString(table.getCell(c, r))));
            EXPECT_GE(grid->columnWidth(c), widest + margins) << "column " << c;
        }
        // Going to the last row's Split keeps the view where it is sideways.
        grid->scrollTo(
            grid->model()->index(grid->model()->rowCount() - 1, ProtocolTable::kColSplit));
        // If Split reached past the right edge, scrollTo would have moved the view sideways to
        // show it; the value staying at 0 proves that it did not have to.
        QApplication::processEvents();
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    };

    // Right after the start whose row brings the scroll bar, and after the later ones.
    int starts = 0;
    // How many rows fit depends on the font and the style, so the starts go on until the bar
    // appears. The limit of 100 ends the loop if it never does; checkReadable then reports the
    // missing bar.
    while (!grid->verticalScrollBar()->isVisible() && starts < 100) {
        // 1'200'000 ticks are 20 minutes, so the splits grow to hours, the widest texts this
        // column gets here.
        ticks.advance(1'200'000);
        session->race().start();
        ++starts;
        QApplication::processEvents();
    }
    {
        SCOPED_TRACE("the start that brought the scroll bar");
        checkReadable();
    }
    while (starts < 30) {
        ticks.advance(1'200'000);
        session->race().start();
        ++starts;
    }
    // Checks that the texts really are wide. The 30th start comes 29 intervals of 20 minutes after
    // the first, 580 minutes, which reads 9:40.00,00.
    ASSERT_EQ(table.getCell(ProtocolTable::kColSplit, 30), "9:40.00,00");
    {
        SCOPED_TRACE("starts only");
        checkReadable();
    }
    for (int i = 0; i < 5; ++i) {
        ticks.advance(1'000);
        // Only the first finish needs a selection; after each STOP the table itself moves on to a
        // competitor still running.
        if (i == 0)
            session->table().selectRow(1);
        session->race().stop();
    }
    // The starter of row 1 finishes one second after the last start, 580 minutes and a second
    // after his own: 9:40.01,00, ten characters. Ranking by time puts this longest of the five
    // times in row 5.
    ASSERT_EQ(table.getCell(ProtocolTable::kColTime, 5).size(), 10u) << "a time of hours";
    {
        SCOPED_TRACE("with finishes");
        checkReadable();
    }

    // Without the scroll bar (a short protocol again) "Zeit" takes the whole rest.
    session->table().setRowCount(3);
    QApplication::processEvents();
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_EQ(grid->columnWidth(ProtocolTable::kColTime), grid->clientWidth() - 209);
}

// Follows two competitors through START and STOP by key and by mouse. Starts at 10000 and 12000
// and finishes at 15000 and 16000 give 5,00 and 4,00, so the second finisher must overtake the
// first in the ranking.
TEST_F(MainWindow, KeysAndMousePressesReachTheCommands) {
    keyToFocus(Qt::Key_F9);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTick, 1), "")
        << "F9 does nothing while STOP is disabled";

    // START fills the row that was waiting and adds a new empty one, so the table grows from two
    // rows to three, the heading included.
    keyToFocus(Qt::Key_F5);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTick, 1), "10000");
    EXPECT_TRUE(ui->clockTimer->isActive());
    EXPECT_EQ(ui->clockTimer->interval(), ClockFace::tickInterval(form->screen()->refreshRate()))
        << "the clock ticks once per frame of the window's screen";
    EXPECT_TRUE(session->race().lockedOutAt(10000)) << "START arms the barrier's lock-out";
    EXPECT_FALSE(ui->settingsButton->isEnabled());
    EXPECT_FALSE(ui->loadListButton->isEnabled());
    EXPECT_TRUE(ui->startNumberBox->hasFocus());

    // Space on a focused START button does not start: only the press of a mouse button does.
    ui->startButton->setFocus();
    QTest::keyClick(ui->startButton, Qt::Key_Space);
    // Still heading, first starter and waiting row: a start by the space bar would have made it
    // four.
    EXPECT_EQ(session->table().rowCount(), 3);
    ticks.advance(2000);
    // The right button is used because START takes a press of either button, unlike ENDE and the
    // rows of the grid.
    press(ui->startButton, Qt::RightButton);
    EXPECT_EQ(session->table().rowCount(), 4);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColSplit, 2), "2,00");

    clickRow(1);
    EXPECT_EQ(session->table().currentRow(), 1);
    EXPECT_TRUE(ui->stopButton->isEnabled());
    EXPECT_TRUE(ui->stopItem->isEnabled());
    ticks.advance(3000);
    press(ui->stopButton);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, 1), "5,00");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColPlace, 1), "1");
    EXPECT_EQ(session->table().currentRow(), 2) << "the next competitor still running";

    ticks.advance(1000);
    keyToFocus(Qt::Key_F9);
    // 16000 - 12000 gives 4,00, which beats the 5,00 already there. The ranking therefore puts the
    // second finisher in row 1 and moves the first one down to row 2.
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, 1), "4,00");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, 2), "5,00");

    // The README's screenshot is taken from here when asked for.
    const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // The clocks are brought up to date by hand, because nothing here waits for the clock
        // timer to fire before the picture is taken.
        session->race().clockTick();
        form->grab().save(shots + QStringLiteral("/racetimer.png"));
    }
}

// RESET discards the protocol, so it is reached only after ENDE and only through a question. "No"
// must leave the three rows as they are; "yes" goes back to the heading and one waiting row, with
// START ready and focused.
TEST_F(MainWindow, EndThenResetThroughTheQuestion) {
    keyToFocus(Qt::Key_F5);
    press(ui->endButton);
    EXPECT_FALSE(ui->clockTimer->isActive());
    EXPECT_TRUE(ui->resetButton->isEnabled());
    EXPECT_EQ(ui->resetButton->color(), Colors::Black);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(ui->resetButton));

    question.answers = {YesNoQuestion::kNo};
    press(ui->resetButton);
    // The press helper sends both a press and a release. A handler tied to both would ask twice,
    // and the count would show it.
    EXPECT_EQ(question.shown.size(), 1u) << "one press, one question";
    EXPECT_EQ(session->table().rowCount(), 3);

    // Enter on the focused RESET button clicks it.
    question.answers = {YesNoQuestion::kYes};
    QTest::keyClick(ui->resetButton, Qt::Key_Return);
    ASSERT_EQ(question.shown.size(), 2u);
    EXPECT_EQ(session->table().rowCount(), 2);
    EXPECT_TRUE(ui->startButton->isEnabled());
    EXPECT_TRUE(ui->startItem->isEnabled());
    EXPECT_FALSE(ui->resetItem->isEnabled());
    EXPECT_TRUE(ui->settingsButton->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(ui->startButton));
}

TEST_F(MainWindow, InertShortcutsDoNothingAndHelpKeysShowTheManual) {
    // Alt with these letters must reach no command: neither a question nor the manual may appear,
    // no start may be recorded and the window stays open.
    for (Qt::Key k : {Qt::Key_H, Qt::Key_A, Qt::Key_B, Qt::Key_M})
        keyToFocus(k, Qt::AltModifier);
    EXPECT_TRUE(question.shown.empty());
    EXPECT_TRUE(help.shown.empty());
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTick, 1), "");
    EXPECT_TRUE(form->isVisible());

    keyToFocus(Qt::Key_F1);
    keyToFocus(Qt::Key_I, Qt::AltModifier);
    press(ui->helpButton);
    EXPECT_EQ(help.shown, std::vector<QString>(3, QStringLiteral("/opt/timing/T-hilfe.html")));
}

TEST_F(MainWindow, LogoOpensTheMakersAddress) {
    auto labels = ui->topBar->findChildren<QLabel*>();
    int clicked = 0;
    for (QLabel* l : labels) {
        // The labels that make up the logo are recognised by their pointing-hand cursor. The date
        // and the live address are excluded by name, so that only the logo's own labels are
        // pressed.
        if (l == ui->dateLabel || l == ui->liveAddressLabel ||
            l->cursor().shape() != Qt::PointingHandCursor)
            continue;
        press(l);
        ++clicked;
    }
    // Without this count, a logo that lost its hand cursor would be skipped in silence.
    EXPECT_EQ(clicked, 3);
    EXPECT_EQ(shell.urls, std::vector<std::string>(3, kMakerWebAddress));
}

// The question is answered inside close() itself, so the window's visibility can be checked right
// after the call, without a message loop.
TEST_F(MainWindow, CloseAsksBeendenAndOnlyYesCloses) {
    question.answers = {YesNoQuestion::kNo};
    form->close();
    ASSERT_EQ(question.shown.size(), 1u);
    EXPECT_EQ(question.shown[0].question, "Beenden?");
    EXPECT_EQ(question.shown[0].yesCaption, "Ja");
    EXPECT_EQ(question.shown[0].focus, YesNoQuestion::Focus::Keep);
    EXPECT_TRUE(form->isVisible());

    question.answers = {YesNoQuestion::kYes};
    form->close();
    EXPECT_FALSE(form->isVisible());
}

// "Ja" to "Beenden?" ends the program, also while the manual (the program's own help window,
// without an owner as the program makes it) and another window are open.
TEST_F(MainWindow, ClosingEndsTheProgramWhateverOtherWindowsAreOpen) {
    // The manual must exist as a file, since the real HelpWindow is used here and not the fake one
    // of the other tests.
    const QString manualFile = dir.filePath("T-hilfe.html");
    QFile manualText(manualFile);
    ASSERT_TRUE(manualText.open(QIODevice::WriteOnly));
    manualText.write("<html><body>Hilfe</body></html>");
    manualText.close();
    HelpWindow manual(nullptr);
    manual.showContents(manualFile);
    QPointer<QTextBrowser> manualWindow;
    // HelpWindow does not hand out its browser, so it is looked up among the visible top-level
    // windows. The QPointer turns null by itself should the browser be destroyed before the test
    // is done with it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* browser = qobject_cast<QTextBrowser*>(w); browser && browser->isVisible())
            manualWindow = browser;
    ASSERT_TRUE(manualWindow);
    QWidget other;
    other.show();

    question.answers = {YesNoQuestion::kYes};
    // With one competitor on course the question gets a second line, which the last check reads.
    session->race().start();
    bool lingered = false;
    // close() has to happen while the message loop runs, so it is queued and carried out once
    // exec() has begun.
    QTimer::singleShot(0, form, [this] { form->close(); });
    // A timer of this test's own: a pending single shot would end a later test's message loop.
    QTimer guard;
    // If the loop does not end by itself within five seconds, the guard ends it with exit code 1.
    // The failure then shows as a failed check and not as a test that hangs.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [&lingered] {
        lingered = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    const int result = QApplication::exec();
    EXPECT_FALSE(lingered) << "the message loop went on after the main window closed";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(question.shown.size(), 1u);
    EXPECT_EQ(question.shown[0].question, "Beenden?\nNoch 1 auf der Strecke.");
    // The browser was made without an owner, so the test deletes it and it does not stay open for
    // later tests. Deleting a null pointer is harmless, should it be gone already.
    delete manualWindow.data();
}

// ENDE cannot be taken back: it acts on a click or a key, as an ordinary button, never on a
// mere press.
TEST_F(MainWindow, EndActsOnAClickOrAKeyAndNotOnAPress) {
    // act is given the button as an argument and does not capture it: every case runs in a new
    // session, whose button does not exist yet when the table is built.
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
        bool ends;
    };
    // A point left of the button, in the button's own coordinates: the negative x lies outside its
    // rectangle.
    const QPoint off(-40, 10);
    const std::vector<Case> cases{
        {"right press",
         [](QWidget* b) {
             QTest::mousePress(b, Qt::RightButton, {}, b->rect().center());
             QTest::mouseRelease(b, Qt::RightButton, {}, b->rect().center());
         },
         false},
        {"left press dragged off",
         [off](QWidget* b) {
             QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
             QTest::mouseMove(b, off);
             QTest::mouseRelease(b, Qt::LeftButton, {}, off);
         },
         false},
        {"left click", [](QWidget* b) { QTest::mouseClick(b, Qt::LeftButton); }, true},
        {"Space with the focus",
         [](QWidget* b) {
             b->setFocus();
             QTest::keyClick(b, Qt::Key_Space);
         },
         true},
        {"Enter with the focus",
         [](QWidget* b) {
             b->setFocus();
             QTest::keyClick(b, Qt::Key_Return);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ENDE cannot be undone within a race, so each case needs a session of its own. A case
        // that ended the race would otherwise leave the button disabled for the next one.
        closeSession();
        startActiveSession(services("/opt/timing/T.exe"));
        keyToFocus(Qt::Key_F5);
        ASSERT_TRUE(ui->endButton->isEnabled());
        c.act(ui->endButton);
        // Button, clock timer and recovery state must agree. The recovery state is checked too
        // because an interface that only looks ended would come back as a running race.
        EXPECT_EQ(!ui->endButton->isEnabled(), c.ends);
        EXPECT_EQ(!ui->clockTimer->isActive(), c.ends);
        EXPECT_EQ(session->race().recoveryState().ended, c.ends);
    }
}

TEST_F(MainWindow, GridClicksSelectRowsAndHeaderSortsOnlyAfterRanking) {
    keyToFocus(Qt::Key_F5);
    ticks.advance(1000);
    keyToFocus(Qt::Key_F5);
    auto* header = ui->protocolGrid->horizontalHeader();
    // sectionViewportPosition gives the left edge of the number column; 26 pixels further in the
    // click is clear of the border, where a drag would change the column's width.
    const QPoint nrHeader(header->sectionViewportPosition(1) + 26, 10);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nrHeader);
    EXPECT_EQ(session->table().sortCol(), 2) << "no sort before the first finish";

    clickRow(2);
    ticks.advance(1000);
    keyToFocus(Qt::Key_F9);
    // Number 2 started second but is the only finisher, so the ranking has moved him to row 1.
    // From now on the header may sort.
    ASSERT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "2");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nrHeader);
    EXPECT_EQ(session->table().sortCol(), 1);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "")
        << "empty number first, byte order";
    // A second click on the same column turns the order round, with the right button as well. The
    // empty number of the waiting row, first before, now goes last and 2 comes out on top.
    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, nrHeader);
    EXPECT_EQ(session->table().direction(), SortDirection::Descending);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "2");
}

// F8 puts the competitor back among those on course where his start puts him: F9 after F9 then
// stops them in start order, the grid showing each next one selected.
TEST_F(MainWindow, AfterATakeBackF9StopsTheEarliestStarterStillOut) {
    keyToFocus(Qt::Key_F5); // 1 at 10000
    ticks.advance(3000);
    keyToFocus(Qt::Key_F5); // 2 at 13000
    ticks.advance(57000);
    keyToFocus(Qt::Key_F5); // 3 at 70000
    // 3 finishes first (the barrier's pulse was his, he had overtaken): his row clicked.
    ticks.advance(5000);
    clickRow(3);
    keyToFocus(Qt::Key_F9);
    // 3 leads as the only finisher, which is the order the take-back has to undo.
    ASSERT_EQ(session->table().getCell(ProtocolTable::kColNumber, 1), "3");
    question.answers = {YesNoQuestion::kYes};
    keyToFocus(Qt::Key_F8);
    ASSERT_EQ(question.shown.size(), 1u);
    EXPECT_EQ(question.shown[0].question, "Zieleinlauf von Nr. 3 zurücknehmen?");

    // Gives the number in the table's current row and checks on the way that the grid has the same
    // row selected. The grid counts from 0, hence the 1 added to its row.
    const auto selectedNumber = [this] {
        const int row = session->table().currentRow();
        EXPECT_EQ(ui->protocolGrid->currentIndex().row() + 1, row) << "the grid shows it";
        return session->table().getCell(ProtocolTable::kColNumber, row);
    };
    EXPECT_EQ(column(session->table(), ProtocolTable::kColNumber),
              (std::vector<std::string>{"1", "2", "3", ""}));
    EXPECT_EQ(selectedNumber(), "1");
    EXPECT_TRUE(ui->stopItem->isEnabled());
    // The expected times follow from the ticks. The take-back happens at 75000 and each finish a
    // second after the last: 76000 - 10000 is 1.06,00, 77000 - 13000 is 1.04,00 and 78000 - 70000
    // is 8,00.
    const struct {
        const char* number;
        const char* time;
    } finishes[] = {{"1", "1.06,00"}, {"2", "1.04,00"}, {"3", "8,00"}};
    for (const auto& f : finishes) {
        SCOPED_TRACE(f.number);
        ticks.advance(1000);
        EXPECT_EQ(selectedNumber(), f.number);
        keyToFocus(Qt::Key_F9);
        // Every finish ranks the table anew, so the row has to be looked up by number; a row
        // remembered from before could belong to someone else.
        const int row = session->table().findRow(ProtocolTable::kColNumber, f.number);
        EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, row), f.time);
    }
}

TEST_F(MainWindow, AFailingHandlerShowsTheErrorReportAndTheProgramGoesOn) {
    keyToFocus(Qt::Key_F5);
    clickRow(1);
    // The tick cell spoilt after the row was selected: STOP fails and writes nothing.
    session->table().setCell(ProtocolTable::kColTick, 1, "12x");
    keyToFocus(Qt::Key_F9);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'12x' is not a valid integer value.");
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTime, 1), "");
    EXPECT_EQ(ui->protocolGrid->currentIndex().row() + 1, session->table().currentRow())
        << "the view shows the table's current row";
    // The failure must leave the program usable: a START on the waiting row still works. It
    // records 10000 because no time has been advanced since the first one.
    clickRow(2);
    keyToFocus(Qt::Key_F5);
    EXPECT_EQ(session->table().getCell(ProtocolTable::kColTick, 2), "10000");
}

TEST_F(MainWindow, DatePanelShowsShortDateAndTime) {
    // The expected text is built with the default locale, so the check holds whatever date format
    // the machine uses.
    const QLocale locale;
    for (const QDateTime& at :
         {QDateTime({2024, 5, 1}, {9, 5, 59}), QDateTime({2025, 12, 31}, {23, 59})}) {
        wallClock.set(at);
        // Called directly, which spares the test waiting for the date timer to come round.
        form->updateDate();
        EXPECT_EQ(ui->dateLabel->text(), locale.toString(at.date(), QLocale::ShortFormat) +
                                             QStringLiteral("   ") +
                                             locale.toString(at.time(), QLocale::ShortFormat));
    }
}

namespace {
// The live results' port: one free on the loopback (where the tests' sessions serve), found
// once the application runs.
std::int32_t storedLivePort() {
    // The static keeps one port for the whole run. storedValues is built both before a session and
    // after it for comparison, and a port found anew each time would make the two differ.
    static const std::int32_t port = freeLoopbackPort();
    return port;
}

// A full set of settings, under lower-case names because the fake store looks names up that way.
// The parameters cover the values a test wants to choose; the result serves as the store's content
// at the start and as the expected content at the end.
FakeRegistry::Values storedValues(std::int32_t width, std::int32_t acc, Color c4) {
    return {{"port", 0},
            {"alg", 0},
            {"left", 40},
            {"top", 30},
            {"width", width},
            {"height", 500},
            {"sound", 1},
            {"c1", 0x102030},
            {"c2", 0x00FFFF},
            {"c3", 0x404040},
            {"acc", acc},
            {"c4", static_cast<std::int32_t>(c4)},
            {"filterind", 3},
            {"startline", 3},
            {"startpolarity", 1},
            {"liveport", storedLivePort()},
            {"finishassign", 1},
            {"eventname", std::string("Zeitfahren Łódź")},
            {"firststart", 36000},
            {"startinterval", 30},
            {"startmode", 1},
            {"startwindowbefore", 3},
            {"startwindowafter", 4}};
}
} // namespace

namespace {
// Starts no session by itself: what these tests check happens while a session is being built or
// shut down, so each one prepares the store first and then makes its own.
class MainWindowSettings : public WindowFixture {
protected:
    MainWindowSettings() : WindowFixture(1000) {}
};
} // namespace

TEST_F(MainWindowSettings, StoredSettingsComeInAndAllGoBackOut) {
    const FakeRegistry::KeyId key{RegistryHive::CurrentUser, "software\\t"};
    // The key is the program's name in lower case, T from "/x/T", and has to be filled before
    // RaceSession is constructed, which is when the settings are read.
    registry.keys[key] = storedValues(900, 1, 0x0000FF);
    {
        RaceSession form(services("/x/T"));
        EXPECT_EQ(form.race().accuracy(), 1);
        EXPECT_EQ(WindowControls(form.window()).clockPanel->competitorClockColor(), 0x0000FFu);
        EXPECT_EQ(WindowControls(form.window()).clockPanel->backgroundColor(), 0x102030u);
        // The stored width and height include the window's frame, while width() does not. The
        // defaults show the same relation: 792 by 392 in the store for a window of 784 by 358.
        EXPECT_EQ(form.window().width(), 900 - RaceWindow::kFrameWidth);
        EXPECT_EQ(form.window().height(), 500 - RaceWindow::kFrameHeight);
        EXPECT_EQ(form.window().pos(), QPoint(40, 30));
        EXPECT_EQ(form.barrier().settings().startLine, ModemLine::Ring);
        EXPECT_EQ(form.barrier().settings().startPolarity, 1);
        EXPECT_EQ(form.livePort(), storedLivePort());
        EXPECT_TRUE(form.race().finishAssign());
        EXPECT_EQ(form.commands().eventName(), "Zeitfahren Łódź") << "the report's heading";
        EXPECT_EQ(form.race().scheduleSettings(),
                  (ScheduleSettings{36000, 30, StartMode::Planned, 3, 4}));
        // Anything written so far is dropped, so that the list compared afterwards holds the
        // writes of the shutdown alone, in their order.
        registry.writes.clear();
        form.shutDown();
    }
    EXPECT_EQ(registry.writes, settingsWriteOrder());
    // The whole key is compared, so a value that is lost, altered or added on the way through the
    // session fails the test.
    EXPECT_EQ(registry.keys[key], storedValues(900, 1, 0x0000FF));
}

// A hand-edited settings file whose reading stops early (a value missing, or not a number):
// every value read before the stop is in force in the running program, the left edge of the
// window too when the top edge is the one that stops the reading; the rest keep their
// defaults. What the session holds is seen in what its close writes back.
TEST_F(MainWindowSettings, AReadingThatStopsEarlyKeepsEveryValueReadBeforeTheStop) {
    // The order in which the settings are read decides which values survive a stop, so a setting
    // moved within the reading has to be moved here too.
    const std::vector<std::string> readOrder = {
        "Port",        "Alg", "Left", "Top", "Width",     "Height",    "Sound",         "C1",
        "C2",          "C3",  "Acc",  "C4",  "FilterInd", "StartLine", "StartPolarity", "LivePort",
        "FinishAssign"};
    // Every value different from its default.
    const std::map<std::string, std::int32_t> stored = {
        {"Port", 7},        {"Alg", 1},       {"Left", 123},        {"Top", 77},
        {"Width", 900},     {"Height", 500},  {"Sound", 0},         {"C1", 0x102030},
        {"C2", 0x0000FF},   {"C3", 0x202020}, {"Acc", 1},           {"C4", 0xFF00FF},
        {"FilterInd", 3},   {"StartLine", 2}, {"StartPolarity", 1}, {"LivePort", storedLivePort()},
        {"FinishAssign", 1}};
    // Left and Top have no entry, because without a stored place the window system chooses one.
    // The loop below handles these two before it looks anything up here.
    const std::map<std::string, std::int32_t> defaults = {
        {"Port", 0},          {"Alg", 0},       {"Width", 792},     {"Height", 392},
        {"Sound", 1},         {"C1", 0x000000}, {"C2", 0x00FFFF},   {"C3", 0x404040},
        {"Acc", 2},           {"C4", 0x00FF00}, {"FilterInd", 2},   {"StartLine", 0},
        {"StartPolarity", 0}, {"LivePort", 0},  {"FinishAssign", 0}};
    const FakeRegistry::KeyId key{RegistryHive::CurrentUser, "software\\t"};
    // Every setting takes its turn as the one that stops the reading. With stop = 3, Top is text:
    // Port, Alg and Left keep their stored values, Top is where the window was put, and everything
    // from Width on has its default.
    for (std::size_t stop = 0; stop < readOrder.size(); ++stop) {
        // Odd stop points: the value is there but is text; even ones: it is missing.
        const bool asText = stop % 2 == 1;
        SCOPED_TRACE(readOrder[stop] + (asText ? " is text" : " is missing"));
        // A new store for each stop point, since the close of the session before has overwritten
        // every value.
        FakeRegistry store;
        for (const auto& [name, value] : stored)
            store.keys[key][FakeRegistry::lower(name)] = value;
        if (asText)
            store.keys[key][FakeRegistry::lower(readOrder[stop])] = std::string("x");
        else
            store.keys[key].erase(FakeRegistry::lower(readOrder[stop]));
        QPoint placed;
        {
            RaceSession form(services("/x/T", &store));
            // Read while the window still exists; it is the only source for the expected edges
            // when they were not taken from the store.
            placed = form.window().pos();
            form.shutDown();
        }
        const FakeRegistry::Values& written = store.keys[key];
        for (std::size_t i = 0; i < readOrder.size(); ++i) {
            const std::string& name = readOrder[i];
            SCOPED_TRACE(name);
            const auto it = written.find(FakeRegistry::lower(name));
            ASSERT_NE(it, written.end());
            // At an odd stop point a text stood here. The close must have replaced it with a
            // number, or the next start would stop at the same place again.
            ASSERT_TRUE(std::holds_alternative<std::int32_t>(it->second));
            const std::int32_t value = std::get<std::int32_t>(it->second);
            if (i < stop) {
                EXPECT_EQ(value, stored.at(name)) << "read before the stop";
            } else if (name == "Left" || name == "Top") {
                // The window system's place, whatever it is, not the stored edge.
                EXPECT_EQ(value, name == "Left" ? placed.x() : placed.y());
                // Makes sure the check above means something: had the window system happened to
                // choose the stored edge, a value wrongly taken over would go unnoticed.
                EXPECT_NE(value, stored.at(name));
            } else {
                EXPECT_EQ(value, defaults.at(name)) << "not read";
            }
        }
    }
}

// The port's thread learns its lines when the port opens: the stored start line must be in
// place by then.
TEST_F(MainWindowSettings, StoredStartLineIsWatchedFromTheFirstOpen) {
    const FakeRegistry::KeyId key{RegistryHive::CurrentUser, "software\\t"};
    registry.keys[key] = storedValues(900, 1, 0x0000FF);
    // Port 5 is both stored and present on the fake line, so the session opens it while it is
    // being constructed.
    registry.keys[key]["port"] = 5;
    registry.keys[key]["startline"] = 2;
    serialLine.present = {5};
    RaceSession form(services("/x/T"));
    ASSERT_TRUE(serialLine.isOpen);
    // The lines are set by the port's thread, so they are read only once it waits on the line;
    // earlier the value might not be there yet.
    ASSERT_TRUE(serialLine.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    // Stored number 2 stands for DCD, watched for the start in addition to DSR.
    EXPECT_EQ(serialLine.watchedLines, ModemStatus::kDsrOn | modemBit(ModemLine::Dcd));
    EXPECT_EQ(form.barrier().settings().startPolarity, 1);
    form.shutDown();
}

// A start-line number no line has (a hand-edited or newer file) watches DSR alone, and the close
// writes it back as it stands.
TEST_F(MainWindowSettings, AStartLineNumberThatNamesNoLineStaysInTheFile) {
    const FakeRegistry::KeyId key{RegistryHive::CurrentUser, "software\\t"};
    registry.keys[key] = storedValues(900, 1, 0x0000FF);
    registry.keys[key]["port"] = 5;
    registry.keys[key]["startline"] = 7;
    serialLine.present = {5};
    {
        RaceSession form(services("/x/T"));
        ASSERT_TRUE(serialLine.isOpen);
        ASSERT_TRUE(serialLine.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
        EXPECT_EQ(serialLine.watchedLines, ModemStatus::kDsrOn);
        EXPECT_FALSE(form.barrier().hasStartGate());
        form.shutDown();
    }
    // The 7 must survive the close. Writing back a default instead would change a setting that the
    // session merely could not use.
    EXPECT_EQ(registry.keys[key]["startline"], FakeRegistry::Value(7));
}

TEST_F(MainWindowSettings, FirstRunUsesDefaultsAndAFailedWriteIsReported) {
    RaceSession form(services("/x/T"));
    EXPECT_EQ(form.race().accuracy(), 2);
    EXPECT_EQ(WindowControls(form.window()).clockPanel->raceClockColor(), Colors::Yellow);
    EXPECT_EQ(WindowControls(form.window()).clockPanel->competitorClockColor(), Colors::Lime);
    EXPECT_EQ(form.window().size(), QSize(784, 358));
    // Set after construction, so the refusal strikes only at the close, where the error has to be
    // reported and not thrown.
    registry.refuseWriteOf = "Width";
    EXPECT_NO_THROW(form.shutDown());
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to set data for 'Width'."});
}

// Whatever the settings store does, the shutdown goes on to the autosave; a store known to refuse
// writes is told once, at start-up, and not again at the close.
TEST_F(MainWindowSettings, ASettingsWriteThatFailsNeitherStopsTheAutosaveNorIsToldTwice) {
    const std::string readOnly = "die Datei /cfg/T.reg ist schreibgeschützt";
    const std::string toldAtStart =
        "Die Einstellungen werden beim Beenden nicht gespeichert: " + readOnly + ".";
    // One store's behaviour over a session. What is seen at start-up and what happens at the close
    // are set separately, since a store can change in between, as the last case has it.
    struct Case {
        const char* what;
        std::optional<std::string> notWritable; // as seen at start-up
        std::string refuseWriteOf;              // as it turns out at the close
        std::vector<std::string> startErrors;
        std::vector<std::string> closeErrors;
        // 23 is the full set of settings, as many as storedValues lists. A refusal at Left leaves
        // 0, as the close gives up before anything is stored.
        std::size_t valuesWritten;
    };
    const std::vector<Case> cases{
        {"store writable", std::nullopt, "", {}, {}, 23},
        {"write refused at the close only",
         std::nullopt,
         "Left",
         {},
         {"Failed to set data for 'Left'."},
         0},
        {"read-only store", readOnly, "Left", {toldAtStart}, {}, 0},
        {"read-only at start, writable again at the close", readOnly, "", {toldAtStart}, {}, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRegistry store;
        store.notWritable = c.notWritable;
        store.refuseWriteOf = c.refuseWriteOf;
        errors.clear();
        // The autosave of the case before would otherwise satisfy the check at the end even if
        // this session saved nothing.
        QFile::remove(dir.filePath("T.txt"));
        {
            RaceSession form(services("/x/T", &store));
            EXPECT_EQ(errors, c.startErrors);
            errors.clear();
            form.race().start();
            form.shutDown();
        }
        EXPECT_EQ(errors, c.closeErrors);
        EXPECT_EQ(store.writes.size(), c.valuesWritten);
        // The autosave holds the race.
        QFile autosave(dir.filePath("T.txt"));
        ASSERT_TRUE(autosave.open(QIODevice::ReadOnly));
        // The record of the one starter on a line of its own: a dash where a finisher would have
        // his place, then his number 1.
        EXPECT_TRUE(autosave.readAll().contains("\r\n-,1,"));
    }
}

// The real settings file in a folder that cannot be created (a file is in its way): told once at
// every start, never at the close, and the protocol is still autosaved.
TEST_F(MainWindowSettings, UnusableSettingsFolderIsToldAtStartAndTheProtocolIsStillSaved) {
    // A plain file called config stands where the folder should be, so config/Software cannot be
    // created under it.
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FileRegistry store(dir.filePath("config"));
    // Two sessions, because the message is due at every start; one session could not show that the
    // first does not silence the second.
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        errors.clear();
        QFile::remove(dir.filePath("T.txt"));
        {
            RaceSession form(services("/x/T", &store));
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "Die Einstellungen werden beim Beenden nicht gespeichert: der "
                                 "Ordner " +
                                     dir.filePath("config/Software").toStdString() +
                                     " kann nicht angelegt werden.");
            form.race().start();
            form.shutDown();
        }
        EXPECT_EQ(errors.size(), 1u) << "nothing more at the close";
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("T.txt")));
    }
}

namespace {
// The protocol's numbers that have a finish time.
std::vector<std::string> finishedNumbers(ProtocolTable& table) {
    // Begins at row 1 to leave out the heading, whose time cell is not empty either. The numbers
    // come in the table's order.
    std::vector<std::string> numbers;
    for (int r = 1; r < table.rowCount(); ++r)
        if (!table.getCell(ProtocolTable::kColTime, r).empty())
            numbers.push_back(table.getCell(ProtocolTable::kColNumber, r));
    return numbers;
}
} // namespace

// With the start list 12, 120 and both running, "1" completes to 12 and opens the list; the
// entry the operator then moves to (or clicks) is the one shown and the one acted on.
TEST_F(MainWindow, AnEntryChosenInTheOpenListIsTheOneActedOn) {
    const QString list = dir.filePath(QStringLiteral("liste.txt"));
    writeBytes(list, "12\r\n120\r\n");

    // Builds an action that types the given keys. The window is looked up only when the action
    // runs, as each case has a new one, and the keys go to the window so that an open list gets
    // them as it would from a keyboard.
    const auto keys = [this](std::vector<Qt::Key> ks) {
        return [this, ks] {
            for (Qt::Key k : ks)
                QTest::keyClick(form->windowHandle(), k);
        };
    };
    const auto click120 = [this] {
        QAbstractItemView* view = ui->startNumberBox->view();
        // Index 1 is the second entry, 120. The pointer is moved there first, as a real mouse
        // would be before it clicks.
        const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    // Each case names how the entry is chosen, whether Enter follows, and what must then stand in
    // the box, among the finishers and in the row still waiting.
    struct Case {
        const char* what;
        bool stopAvailable; // else START on the row without a number
        std::function<void()> choose;
        bool enter;
        std::string shown;
        std::vector<std::string> finished;
        std::string newRowNumber;
    };
    const std::vector<Case> cases{
        {"Down, Enter: STOP", true, keys({Qt::Key_Down}), true, "120", {"120"}, ""},
        {"Down, Down, Up, Enter: STOP",
         true,
         keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}),
         true,
         "12",
         {"12"},
         ""},
        {"Down, Enter: START", false, keys({Qt::Key_Down}), true, "120", {}, "120"},
        {"Down, key released", true, keys({Qt::Key_Down}), false, "120", {}, ""},
        {"a click on 120, Enter: STOP", true, click120, true, "120", {"120"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeSession();
        startActiveSession(services("/opt/timing/T.exe"));
        dialogs.openAnswers = {list};
        press(ui->loadListButton);
        ASSERT_EQ(ui->startNumberBox->comboStyle(), ComboBoxStyle::DropDown);
        keyToFocus(Qt::Key_F5);
        ticks.advance(1000);
        keyToFocus(Qt::Key_F5);
        // Rows 1 and 2 hold the starters 12 and 120, and row 3 waits for the next one. Staying
        // there keeps START the available command; a click on row 1 makes it STOP.
        ASSERT_EQ(session->table().currentRow(), 3);
        if (c.stopAvailable)
            clickRow(1);
        ASSERT_EQ(ui->stopButton->isEnabled(), c.stopAvailable);

        StartNumberComboBox* box = ui->startNumberBox;
        box->setFocus();
        box->setText("");
        // Sets up the conflict under test: only "1" was typed, the box has completed it to 12 and
        // the list is open, so the typed text, the completion and the later choice can all differ.
        QTest::keyClick(form->windowHandle(), '1');
        ASSERT_TRUE(box->view()->isVisible());
        ASSERT_EQ(box->text(), "12");
        c.choose();
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(box->textColor(), Colors::Black);
        if (c.enter)
            QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        EXPECT_EQ(finishedNumbers(session->table()), c.finished);
        // Row 3 tells START from STOP: START enters the chosen number there, while after STOP or
        // without Enter it is still empty.
        EXPECT_EQ(session->table().getCell(ProtocolTable::kColNumber, 3), c.newRowNumber);
        // In the case without Enter the list may still be open, and it must not reach into the
        // session of the next case.
        box->hidePopup();
    }
}

// A letter typed into the grid selects the next row whose time cell begins with it: an umlaut
// is one letter, not the first byte it shares with others.
TEST_F(MainWindow, TypingAnUmlautIntoTheGridFindsItsRow) {
    auto& table = session->table();
    table.setRowCount(5);
    // In UTF-8 the first, third and fourth word all begin with the byte C3. Searching from row 1
    // for Ö by that byte alone would stop at row 3; comparing whole letters goes on to row 4.
    const char* const times[] = {"Ärger", "Zeh", "ähnlich", "Öl"};
    for (int r = 1; r <= 4; ++r)
        table.setCell(ProtocolTable::kColTime, r, times[r - 1]);
    auto* grid = ui->protocolGrid;
    grid->setFocus();
    table.selectRow(1);
    // The letter is passed as the event's text with no key code, so the search has to work from
    // the text.
    QTest::sendKeyEvent(QTest::Click, grid, Qt::Key_unknown, QStringLiteral("Ö"), Qt::NoModifier);
    EXPECT_EQ(table.currentRow(), 4);
    EXPECT_EQ(grid->currentIndex().row() + 1, 4);
}

// The selected row is whom STOP, F9 and the finish line act on: only the left button selects.
TEST_F(MainWindow, OnlyTheLeftButtonSelectsAProtocolRow) {
    keyToFocus(Qt::Key_F5);
    keyToFocus(Qt::Key_F5);
    auto* grid = ui->protocolGrid;
    // Through the window, as the display delivers them: a double click is press, release,
    // press, release.
    QWindow* window = form->windowHandle();
    // The events are sent to the window, so the centre of the cell is converted from the
    // viewport's coordinates to the window's.
    const QPoint onRow1 = grid->viewport()->mapTo(
        form, grid->visualRect(grid->model()->index(0, ProtocolTable::kColNumber)).center());
    struct Case {
        const char* what;
        std::function<void()> act;
        bool selects;
    };
    // Returns the action with its own copies of window, point and button, since it runs later,
    // from the loop over the cases.
    const auto pressWith = [&](Qt::MouseButton b) {
        return [window, onRow1, b] {
            QTest::mousePress(window, b, {}, onRow1);
            QTest::mouseRelease(window, b, {}, onRow1);
        };
    };
    const std::vector<Case> cases{
        {"right press", pressWith(Qt::RightButton), false},
        {"middle press", pressWith(Qt::MiddleButton), false},
        {"right double click",
         [window, onRow1] { QTest::mouseDClick(window, Qt::RightButton, {}, onRow1); }, false},
        {"left press", pressWith(Qt::LeftButton), true},
    };
    // The right button opens the row's correction menu, which selects nothing either; it is
    // closed as soon as it shows.
    QTimer closeMenus;
    // An open popup takes the mouse input, so a menu left standing would catch the next case's
    // press and make its result meaningless.
    QObject::connect(&closeMenus, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    closeMenus.start(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from row 2 while the mouse acts on row 1, so a button that selects and
        // one that does not give different rows.
        session->table().selectRow(2);
        c.act();
        const int expected = c.selects ? 1 : 2;
        EXPECT_EQ(session->table().currentRow(), expected);
        // The grid is checked along with the table: a highlight that moved without the table would
        // show the operator one competitor while STOP acted on another.
        EXPECT_EQ(grid->currentIndex().row() + 1, expected);
    }
}
