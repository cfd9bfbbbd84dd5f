/*
 * Drives the settings dialog the way an operator does, with keys sent to its window and clicks on
 * its buttons, inside modal showings that a function passed by the test closes again. The fixture
 * fills the port list with two ports, records the calls to the format preview and supplies the
 * polarity value the dialog asks for. Tests set values through the dialog's setters, let a showing
 * act on them and read them back; selections stay in the dialog from one showing to the next, so
 * steps can build on one another. Further tests pair the dialog with the light barrier that fills
 * and reads it, and check where it stands over its owner.
 */
#include "gui/dialogs/SettingsDialog.h"
#include "barrier/LightBarrier.h"
#include "barrier/SerialPortWatcher.h"
#include "support/BarrierRig.h"
#include "support/RunModal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace {
// A key as the operator types it: to the window, which hands it to the focused control.
void key(SettingsDialog& dlg, Qt::Key k) {
    // windowHandle gives null until the dialog has a native window, so keys are sent from inside a
    // showing.
    QTest::keyClick(dlg.windowHandle(), k);
}

// Gives each test its own dialog with a known port list: index 0 is Keine, 1 is COM3 and 2 is
// COM12. The tests count their key presses from these positions.
class settingsDialog : public ::testing::Test {
protected:
    settingsDialog() {
        dlg.setPreviewAccuracy([this](int a) { previews.push_back(a); });
        // Reads the member at the time of the call, so a test can change alg and the next showing
        // works with the new value.
        dlg.setPolaritySource([this] { return alg; });
        dlg.addPortItem("COM3", 3);
        dlg.addPortItem("COM12", 12);
    }

    // Focuses control and sends k to it through the window, inside a showing closed with OK.
    void chooseWith(QWidget* control, std::vector<Qt::Key> keys) {
        // The call blocks until the click on OK ends the showing. When it returns, the keys have
        // acted and the lists can be read.
        runModal(dlg, [&] {
            control->setFocus(Qt::TabFocusReason);
            for (Qt::Key k : keys)
                key(dlg, k);
            dlg.okButton->click();
        });
    }

    SettingsDialog dlg;
    // The accuracy values handed to the preview, in the order of the calls.
    std::vector<int> previews;
    int alg = 0;
};
} // namespace

// Pins the names, texts and places of the controls. Boxes and buttons are compared to the pixel,
// while labels get a range for x because their width depends on the font.
TEST_F(settingsDialog, LayoutTextsAndItems) {
    EXPECT_EQ(dlg.objectName(), QStringLiteral("CfgDialog"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(dlg.width(), 197);
    EXPECT_EQ(dlg.height(), 404);
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "fixed frame";

    struct Place {
        QWidget* w;
        const char* name;
        QRect geometry;
    };
    // The buttons end 6 pixels above the lower edge: with a height of 404 and a button height of
    // 28 their top is at 370.
    const Place places[] = {
        {dlg.digitsBox, "cbDigits", {93, 7, 98, 21}},
        {dlg.portBox, "cbPort", {93, 29, 62, 21}},
        {dlg.polarityBox, "cbAlg", {93, 51, 62, 21}},
        {dlg.startLineBox, "cbStartLine", {93, 73, 62, 21}},
        {dlg.startPolarityBox, "cbStartAlg", {93, 95, 62, 21}},
        {dlg.liveGroup, "gbLive", {4, 121, 189, 52}},
        {dlg.finishAssignBox, "cbFinishAssign", {8, 177, 185, 19}},
        {dlg.eventNameBox, "edEventName", {93, 200, 98, 21}},
        {dlg.okButton, "OKBtn", {13, dlg.height() - 6 - 28, 82, 28}},
        {dlg.cancelButton, "CancelBtn", {101, dlg.height() - 6 - 28, 82, 28}},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.w->objectName(), QString::fromLatin1(p.name));
        EXPECT_EQ(p.w->geometry(), p.geometry) << p.name;
    }
    // These comparisons hold the order from top to bottom without exact numbers: lists, live
    // group, check box, event name, schedule group, buttons.
    EXPECT_GT(dlg.liveGroup->y(), dlg.startPolarityBox->geometry().bottom());
    EXPECT_GT(dlg.okButton->y(), dlg.liveGroup->geometry().bottom()) << "buttons below the rows";
    EXPECT_GT(dlg.finishAssignBox->y(), dlg.liveGroup->geometry().bottom());
    EXPECT_GT(dlg.eventNameBox->y(), dlg.finishAssignBox->geometry().bottom());
    EXPECT_GT(dlg.scheduleGroup->y(), dlg.eventNameBox->geometry().bottom());
    EXPECT_GT(dlg.okButton->y(), dlg.scheduleGroup->geometry().bottom());
    EXPECT_EQ(dlg.finishAssignBox->text(), QStringLiteral("Zieleinlauf: Nummern zuordnen"));
    EXPECT_FALSE(dlg.finishAssignBox->isChecked());
    EXPECT_LE(dlg.finishAssignBox->sizeHint().width(), dlg.finishAssignBox->width())
        << "its caption fits";
    // The box lies inside the group and its own x counts from there, so it is mapped to the dialog
    // before it is compared with the port list.
    EXPECT_EQ(dlg.livePortBox->mapTo(&dlg, QPoint()).x(), dlg.portBox->x())
        << "the live port in the lists' column";
    EXPECT_EQ(dlg.livePortBox->width(), dlg.portBox->width());
    EXPECT_LT(dlg.livePortLabel->geometry().right(), dlg.livePortBox->x());
    EXPECT_GE(dlg.livePortLabel->x(), 0);
    EXPECT_LE(dlg.livePortBox->geometry().bottom(), dlg.liveGroup->contentsRect().bottom())
        << "the port box inside the group's frame";
    // OK leaves 13 pixels on the left. Abbrechen ends at 101 + 82 - 1 = 182, which leaves 197 - 1
    // - 182 = 14 on the right, so a tolerance of 1 is needed.
    EXPECT_NEAR(dlg.okButton->x(), dlg.width() - 1 - dlg.cancelButton->geometry().right(), 1)
        << "buttons centred";

    struct Caption {
        QLabel* label;
        const char* name;
        QPoint pos;
        const char* text;
    };
    const Caption captions[] = {
        {dlg.digitsLabel, "Label2", {27, 10}, "Uhrzeitformat:"},
        {dlg.portLabel, "Label1", {23, 32}, "Lichtschranke:"},
        {dlg.polarityLabel, "Label6", {35, 54}, "Algorithmus:"},
        {dlg.startLineLabel, "lblStartLine", {8, 76}, "Startlichtschranke:"},
        {dlg.startPolarityLabel, "lblStartAlg", {35, 98}, "Algorithmus:"},
        {dlg.eventNameLabel, "lblEventName", {19, 203}, "Veranstaltung:"},
    };
    for (const Caption& c : captions) {
        EXPECT_EQ(c.label->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.label->y(), c.pos.y()) << c.name;
        // At the place given, or further left where the font is wider.
        EXPECT_LE(c.label->x(), c.pos.x()) << c.name;
        EXPECT_GE(c.label->x(), 0) << c.name;
        EXPECT_EQ(c.label->text(), QString::fromLatin1(c.text));
        // The lists begin at x 93. A label has to end between 74 and 90, so that it neither
        // touches its list nor stands far away from it.
        EXPECT_LT(c.label->geometry().right(), 91) << c.name << " runs into its list";
        EXPECT_GT(c.label->geometry().right(), 73) << c.name;
    }
    EXPECT_EQ(dlg.liveGroup->title(), QStringLiteral("Live-Ergebnisse im Netz"));
    EXPECT_TRUE(dlg.liveGroup->isCheckable());
    EXPECT_EQ(dlg.livePortLabel->text(), QStringLiteral("Port:"));
    EXPECT_EQ(dlg.okButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.cancelButton->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(dlg.okButton->isDefault());

    auto items = [](QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    EXPECT_EQ(items(dlg.digitsBox), QStringList({"HH:MM.SS,ms", "HH:MM.SS,s", "HH:MM.SS"}));
    EXPECT_EQ(items(dlg.portBox), QStringList({"Keine", "COM3", "COM12"}));
    EXPECT_EQ(items(dlg.polarityBox), QStringList({"Ein", "Aus"}));
    EXPECT_EQ(items(dlg.startLineBox), QStringList({"keine", "CTS", "DCD", "RI"}));
    EXPECT_EQ(items(dlg.startPolarityBox), QStringList({"Ein", "Aus"}));
    for (QComboBox* c :
         {dlg.digitsBox, dlg.portBox, dlg.polarityBox, dlg.startLineBox, dlg.startPolarityBox}) {
        // None of these lists takes free text, and they begin at their first entry.
        EXPECT_FALSE(c->isEditable()) << c->objectName().toStdString();
        EXPECT_EQ(c->currentIndex(), 0) << c->objectName().toStdString();
    }
    EXPECT_EQ(items(dlg.startModeBox), QStringList({"frei", "nach Plan", "Startfenster"}));
    EXPECT_EQ(dlg.digitsIndex(), 0);
    EXPECT_EQ(dlg.livePort(), 0) << "live results off";
    // The box shows a port although the results are off; livePort gives 0 in that state.
    EXPECT_EQ(dlg.livePortBox->value(), 8765);

    // A picture of the dialog for a look at its layout, when asked for.
    const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
    // Stands at the end because it changes the live port, the schedule and the lock of the dialog
    // checked above.
    if (!shots.isEmpty()) {
        dlg.grab().save(shots + QStringLiteral("/settings.png"));
        dlg.setLivePort(9000);
        dlg.setSchedule({36000, 30, StartMode::Window, 5, 10});
        dlg.grab().save(shots + QStringLiteral("/settings-live.png"));
        dlg.setScheduleEditable(false);
        dlg.grab().save(shots + QStringLiteral("/settings-locked.png"));
    }
}

TEST_F(settingsDialog, TabOrderStartsAtOk) {
    std::vector<QWidget*> visited;
    runModal(dlg, [&] {
        // Notes the focus before each Tab. Thirteen controls take the focus in turn, and the
        // fourteenth entry shows that the chain closes at OK.
        for (int i = 0; i < 14; ++i) {
            visited.push_back(QApplication::focusWidget());
            key(dlg, Qt::Key_Tab);
        }
        dlg.reject();
    });
    // The live port box is disabled while the live results are off, and skipped; so are the
    // start window's boxes outside "Startfenster".
    const std::vector<QWidget*> expected{
        dlg.okButton,        dlg.cancelButton, dlg.digitsBox,        dlg.portBox,
        dlg.polarityBox,     dlg.startLineBox, dlg.startPolarityBox, dlg.liveGroup,
        dlg.finishAssignBox, dlg.eventNameBox, dlg.firstStartBox,    dlg.startIntervalBox,
        dlg.startModeBox,    dlg.okButton};
    EXPECT_EQ(visited, expected);
}

// The check box of the group switches the live results, and with them the port box; the port
// given back is the box's while checked and 0 while not.
// The start schedule's group: its rows in the lists' column inside its frame, each caption
// left of its box, all above the buttons.
TEST_F(settingsDialog, ScheduleGroupLayout) {
    // The group lines up with the live group above it, sharing its left edge and width.
    EXPECT_EQ(dlg.scheduleGroup->objectName(), QStringLiteral("gbSchedule"));
    EXPECT_EQ(dlg.scheduleGroup->title(), QStringLiteral("Startplan"));
    EXPECT_EQ(dlg.scheduleGroup->x(), dlg.liveGroup->x());
    EXPECT_EQ(dlg.scheduleGroup->width(), dlg.liveGroup->width());
    struct Row {
        QWidget* box;
        const char* name;
        QLabel* label;
        const char* text;
    };
    const Row rows[] = {
        {dlg.firstStartBox, "edFirstStart", dlg.firstStartLabel, "Erster Start:"},
        {dlg.startIntervalBox, "sbStartInterval", dlg.startIntervalLabel, "Startabstand:"},
        {dlg.startModeBox, "cbStartMode", dlg.startModeLabel, "Startmodus:"},
        {dlg.windowBeforeBox, "sbWindowBefore", dlg.windowBeforeLabel, "Startfenster vor:"},
        {dlg.windowAfterBox, "sbWindowAfter", dlg.windowAfterLabel, "nach:"},
    };
    // With -1 the first row passes at y 0 or more; after that a row has to begin below the bottom
    // of the one before.
    int lastBottom = -1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.box->objectName(), QString::fromLatin1(r.name));
        EXPECT_EQ(r.label->text(), QString::fromUtf8(r.text));
        // As the buddy of its caption, the box is what gets the focus when a shortcut in that
        // caption is used.
        EXPECT_EQ(r.label->buddy(), r.box);
        // Mapped to the dialog because the port list is not in this group. The y values compared
        // next may stay in group coordinates, since they are compared among rows of the same
        // group.
        EXPECT_EQ(r.box->mapTo(&dlg, QPoint()).x(), dlg.portBox->x()) << "in the lists' column";
        EXPECT_GT(r.box->y(), lastBottom) << "rows one below the other";
        lastBottom = r.box->geometry().bottom();
        EXPECT_LE(r.box->geometry().bottom(), dlg.scheduleGroup->contentsRect().bottom());
        // The group spans 4 + 189 = 193 pixels from the dialog's left edge, and 197 - 4 gives the
        // same, so no box may run past the group.
        EXPECT_LE(r.box->mapTo(&dlg, QPoint(r.box->width(), 0)).x(), dlg.width() - 4);
        EXPECT_GE(r.label->x(), 0);
        EXPECT_LT(r.label->geometry().right(), r.box->x()) << "caption left of its box";
        EXPECT_LE(r.label->sizeHint().width(), r.label->width()) << "caption fits";
        EXPECT_FALSE(r.box->toolTip().isEmpty());
    }
    EXPECT_EQ(dlg.firstStartBox->placeholderText(), QStringLiteral("keiner"));
}

// The values round-trip as race control has them; "Erster Start" shows as hh:mm:ss, none as an
// empty field, and the window's boxes go with "Startfenster" only.
TEST_F(settingsDialog, ScheduleRoundTrip) {
    // shown is the text expected in the field for the first start, and window tells whether the
    // two boxes of the start window are usable.
    struct Case {
        const char* what;
        ScheduleSettings set;
        const char* shown;
        bool window;
    };
    // The first value counts seconds since midnight: 45296 is 12 * 3600 + 34 * 60 + 56, and 86399
    // is one second short of 24 hours. 0 is midnight, a real time that must not show as the empty
    // field meant for no start.
    const Case cases[] = {
        {"the defaults", {}, "", false},
        {"by plan", {36000, 30, StartMode::Planned, 5, 5}, "10:00:00", false},
        {"windows", {45296, 60, StartMode::Window, 10, 20}, "12:34:56", true},
        {"midnight, no interval", {0, 0, StartMode::Free, 3, 7}, "00:00:00", false},
        {"last second of the day", {86399, 1, StartMode::Window, 0, 0}, "23:59:59", true},
    };
    // The cases share one dialog, so the window boxes have to switch off as well as on: the fourth
    // case follows one that enabled them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dlg.setSchedule(c.set);
        EXPECT_EQ(dlg.firstStartBox->text(), QString::fromLatin1(c.shown));
        // Compares the whole schedule, so the window values have to survive even where their boxes
        // are disabled.
        EXPECT_EQ(dlg.schedule(), c.set);
        EXPECT_EQ(dlg.windowBeforeBox->isEnabled(), c.window);
        EXPECT_EQ(dlg.windowAfterBox->isEnabled(), c.window);
        EXPECT_TRUE(dlg.okButton->isEnabled());
    }
    dlg.setSchedule({});
    EXPECT_EQ(dlg.startIntervalBox->text(), QStringLiteral("keiner")) << "0 s is none";
}

// What the operator types into "Erster Start": a time of day in whole seconds or nothing; any
// other text keeps OK (and Enter) from taking the dialog.
TEST_F(settingsDialog, FirstStartTypedByTheOperator) {
    // Where ok is false, firstStart is a filler and is not compared.
    struct Case {
        const char* typed;
        bool ok;
        std::int32_t firstStart;
    };
    // 9:30:00 is 34200 seconds and shows that one digit is enough for the hour. The blanks around
    // 10:00:15 are dropped, and nothing typed reads as -1. Minute 61, hour 24, missing seconds and
    // a fraction are refused.
    const Case cases[] = {
        {"9:30:00", true, 9 * 3600 + 30 * 60},
        {" 10:00:15 ", true, 36015},
        {"", true, -1},
        {"10:61:00", false, -1},
        {"24:00:00", false, -1},
        {"10:00", false, -1},
        {"10:00:00,5", false, -1},
        {"morgen", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Puts 10:00:00 into the field before each case, so a text refused in the previous pass
        // does not carry over.
        dlg.setSchedule({36000, 30, StartMode::Planned, 5, 5});
        const int result = runModal(dlg, [&] {
            dlg.firstStartBox->setFocus(Qt::TabFocusReason);
            dlg.firstStartBox->selectAll();
            // Deletes the selected text with a key of its own, because the case with nothing typed
            // sends no keys that would replace it.
            key(dlg, Qt::Key_Backspace);
            QTest::keyClicks(dlg.firstStartBox, QString::fromLatin1(c.typed));
            EXPECT_EQ(dlg.okButton->isEnabled(), c.ok);
            // Enter takes the dialog while OK is enabled. A refused text leaves it open; the
            // reject below then ends the showing with the cancel result, and without it the modal
            // call would not return.
            key(dlg, Qt::Key_Return);
            if (dlg.isVisible())
                dlg.reject();
        });
        EXPECT_EQ(result, c.ok ? SettingsDialog::kOkResult : SettingsDialog::kCancelResult);
        if (c.ok) {
            EXPECT_EQ(dlg.schedule().firstStart, c.firstStart);
        }
    }
    // The next showing with a right value takes OK again.
    dlg.setSchedule({});
    // The last case left a refused text and a disabled OK behind. Setting an empty schedule has to
    // clear both.
    EXPECT_TRUE(dlg.okButton->isEnabled());
}

// The mode chosen with the keys switches the window's boxes; the values typed come back.
TEST_F(settingsDialog, StartModeAndWindowChosenByTheOperator) {
    dlg.setSchedule({36000, 30, StartMode::Free, 5, 5});
    // The mode begins at frei, the first entry, so two steps down reach Startfenster.
    chooseWith(dlg.startModeBox, {Qt::Key_Down, Qt::Key_Down});
    EXPECT_EQ(dlg.schedule().mode, StartMode::Window);
    ASSERT_TRUE(dlg.windowBeforeBox->isEnabled());
    // The values are typed in a second showing, after the mode chosen in the first one has enabled
    // the boxes.
    runModal(dlg, [&] {
        dlg.windowBeforeBox->setFocus(Qt::TabFocusReason);
        // Selects the whole value, so the digits replace the old 5 instead of joining it.
        QTest::keyClick(dlg.windowHandle(), Qt::Key_A, Qt::ControlModifier);
        for (Qt::Key k : {Qt::Key_1, Qt::Key_2})
            key(dlg, k);
        key(dlg, Qt::Key_Tab);
        // The following keys go to whatever has the focus, so this confirms that Tab led from the
        // first box of the window to the second.
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(dlg.windowAfterBox));
        QTest::keyClick(dlg.windowHandle(), Qt::Key_A, Qt::ControlModifier);
        key(dlg, Qt::Key_3);
        dlg.okButton->click();
    });
    EXPECT_EQ(dlg.schedule(), (ScheduleSettings{36000, 30, StartMode::Window, 12, 3}));
    // One step up from Startfenster is nach Plan, which turns the window boxes off again.
    chooseWith(dlg.startModeBox, {Qt::Key_Up});
    EXPECT_EQ(dlg.schedule().mode, StartMode::Planned);
    EXPECT_FALSE(dlg.windowBeforeBox->isEnabled());
    EXPECT_FALSE(dlg.windowAfterBox->isEnabled());
    EXPECT_EQ(dlg.schedule().windowBefore, 12) << "kept while disabled";
}

// While a race runs the schedule's controls are locked, say why, and come back as they were.
TEST_F(settingsDialog, ScheduleLockedWhileTheRaceRuns) {
    // The mode is Startfenster here so that the two window boxes are enabled beforehand and their
    // locking can be seen.
    dlg.setSchedule({36000, 30, StartMode::Window, 5, 5});
    // The lock puts its reason into the tool tips. This copy is what unlocking has to bring back.
    const QString tip = dlg.firstStartBox->toolTip();
    dlg.setScheduleEditable(false);
    EXPECT_FALSE(dlg.scheduleEditable());
    for (QWidget* w :
         std::initializer_list<QWidget*>{dlg.firstStartBox, dlg.startIntervalBox, dlg.startModeBox,
                                         dlg.windowBeforeBox, dlg.windowAfterBox}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(w->toolTip().contains(QStringLiteral("Während des Rennens gesperrt")));
    }
    EXPECT_TRUE(dlg.digitsBox->isEnabled()) << "the other controls as before";
    EXPECT_TRUE(dlg.eventNameBox->isEnabled());
    EXPECT_TRUE(dlg.okButton->isEnabled());

    dlg.setScheduleEditable(true);
    EXPECT_TRUE(dlg.firstStartBox->isEnabled());
    EXPECT_TRUE(dlg.windowBeforeBox->isEnabled());
    EXPECT_EQ(dlg.firstStartBox->toolTip(), tip);
    // In this mode the window boxes were off before the lock. Unlocking has to go by the mode and
    // must not simply enable the five controls.
    dlg.setSchedule({36000, 30, StartMode::Planned, 5, 5});
    dlg.setScheduleEditable(false);
    dlg.setScheduleEditable(true);
    EXPECT_FALSE(dlg.windowBeforeBox->isEnabled()) << "outside Startfenster it stays off";
}

// A case gives set to setLivePort, then expects shown in the port box and got from livePort.
TEST_F(settingsDialog, LivePortRoundTrip) {
    struct Case {
        const char* what;
        int set;
        bool checked;
        int shown;
        int got;
    };
    // The order counts for the second off: it follows 1024 and shows that the default 8765
    // replaces the last port in the box. 80 is raised to 1024 and stays on, whereas 0 and -5 mean
    // off.
    const Case cases[] = {
        {"off", 0, false, 8765, 0},
        {"a port", 9000, true, 9000, 9000},
        {"the highest", 65535, true, 65535, 65535},
        {"the lowest", 1024, true, 1024, 1024},
        {"off again, the default shown", 0, false, 8765, 0},
        {"below the box's range", 80, true, 1024, 1024},
        {"negative", -5, false, 8765, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dlg.setLivePort(c.set);
        EXPECT_EQ(dlg.liveGroup->isChecked(), c.checked);
        EXPECT_EQ(dlg.livePortBox->isEnabled(), c.checked);
        EXPECT_EQ(dlg.livePortBox->value(), c.shown);
        EXPECT_EQ(dlg.livePort(), c.got);
    }
}

TEST_F(settingsDialog, LiveResultsSwitchedAndPortTypedByTheOperator) {
    dlg.setLivePort(0);
    // Space on the group's check box switches it on; the port typed replaces the shown one.
    runModal(dlg, [&] {
        dlg.liveGroup->setFocus(Qt::TabFocusReason);
        // Space toggles the check box. The port box is enabled within the same showing, so the Tab
        // below can reach it.
        key(dlg, Qt::Key_Space);
        EXPECT_TRUE(dlg.livePortBox->isEnabled()) << "enabled with the check";
        key(dlg, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(dlg.livePortBox));
        QTest::keyClick(dlg.windowHandle(), Qt::Key_A, Qt::ControlModifier);
        // These digits replace the selected 8765 and give 9100, which lies within the range of the
        // box.
        for (Qt::Key k : {Qt::Key_9, Qt::Key_1, Qt::Key_0, Qt::Key_0})
            key(dlg, k);
        dlg.okButton->click();
    });
    EXPECT_EQ(dlg.livePort(), 9100);

    // Switched off, the port is kept in the box but no longer given.
    runModal(dlg, [&] {
        // The check is still set from the showing before, so the same key now takes it away.
        dlg.liveGroup->setFocus(Qt::TabFocusReason);
        key(dlg, Qt::Key_Space);
        dlg.okButton->click();
    });
    EXPECT_FALSE(dlg.livePortBox->isEnabled());
    EXPECT_EQ(dlg.livePort(), 0);
}

// "Veranstaltung": typed into the field, given back without the blanks around it; a name set by
// the caller shows as it is, letters outside Windows-1252 too.
TEST_F(settingsDialog, EventNameTypedByTheOperator) {
    EXPECT_EQ(dlg.eventName(), "") << "none at first";
    runModal(dlg, [&] {
        dlg.eventNameBox->setFocus(Qt::TabFocusReason);
        // Blanks are typed on both sides of the name so that the trimming on reading can be seen.
        QTest::keyClicks(dlg.eventNameBox, QStringLiteral("  Kreismeisterschaft "));
        // Enter in the field closes the dialog, so this function needs no click on OK; the showing
        // would go on if the field kept the key to itself.
        key(dlg, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.eventName(), "Kreismeisterschaft") << "Enter in the field is OK";

    dlg.setEventName("Wyścig Łódź, „Bergpreis“");
    EXPECT_EQ(dlg.eventNameBox->text(), QStringLiteral("Wyścig Łódź, „Bergpreis“"));
    EXPECT_EQ(dlg.eventName(), "Wyścig Łódź, „Bergpreis“");
    // The limit holds for a name set by the caller too: of 300 letters, kEventNameMaxLength come
    // back.
    dlg.setEventName(std::string(300, 'x'));
    EXPECT_EQ(dlg.eventName().size(),
              static_cast<std::size_t>(SettingsDialog::kEventNameMaxLength));
    dlg.setEventName("");
    EXPECT_EQ(dlg.eventName(), "");
}

// An action runs inside the showing and has to close it by itself; the result then tells which way
// the dialog was left.
TEST_F(settingsDialog, ResultsOfKeysAndButtons) {
    struct Case {
        const char* name;
        std::function<void()> action;
        int result;
    };
    const Case cases[] = {
        {"Enter on OK", [&] { key(dlg, Qt::Key_Return); }, SettingsDialog::kOkResult},
        {"Enter in a list",
         [&] {
             // The focus moves to a list, yet Enter still has to end in OK and not be used up by
             // the list.
             dlg.portBox->setFocus(Qt::TabFocusReason);
             key(dlg, Qt::Key_Return);
         },
         SettingsDialog::kOkResult},
        {"Esc", [&] { key(dlg, Qt::Key_Escape); }, SettingsDialog::kCancelResult},
        {"Abbrechen", [&] { dlg.cancelButton->click(); }, SettingsDialog::kCancelResult},
        {"OK", [&] { dlg.okButton->click(); }, SettingsDialog::kOkResult},
        {"close box", [&] { dlg.close(); }, SettingsDialog::kCancelResult},
    };
    for (const Case& c : cases) {
        // The same dialog is shown again and again, and a case may leave the focus elsewhere.
        // Enter on OK needs the focus set here.
        dlg.okButton->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(runModal(dlg, c.action), c.result) << c.name;
        EXPECT_FALSE(dlg.isVisible()) << c.name;
    }
}

TEST_F(settingsDialog, FormatPreviewAndSelectionKeptAfterCancel) {
    // From entry 0 the keys lead to the entries 1, 2 and 1, with a preview at each stop.
    chooseWith(dlg.digitsBox, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up});
    // The preview gets the accuracy and not the index: entry 1 gives 1 and entry 2 gives 0.
    EXPECT_EQ(previews, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(dlg.digitsIndex(), 1);

    // A cancelled choice stays in the list for the next showing.
    previews.clear();
    // Down leads from entry 1 to entry 2. Esc then cancels the showing but does not take the
    // selection back.
    runModal(dlg, [&] {
        dlg.digitsBox->setFocus(Qt::TabFocusReason);
        key(dlg, Qt::Key_Down);
        key(dlg, Qt::Key_Escape);
    });
    // One call in all: cancelling sends no further preview.
    EXPECT_EQ(previews, std::vector<int>{0});
    // No showing can give -1 here with the entry still selected, so a function that did not run
    // would be noticed.
    int shownIndex = -1;
    runModal(dlg, [&] {
        shownIndex = dlg.digitsIndex();
        dlg.reject();
    });
    EXPECT_EQ(shownIndex, 2);

    // Without a preview the choice is still taken.
    SettingsDialog bare;
    // This dialog has no preview function set, and choosing a format must work without one.
    runModal(bare, [&] {
        bare.digitsBox->setFocus(Qt::TabFocusReason);
        key(bare, Qt::Key_Down);
        bare.okButton->click();
    });
    EXPECT_EQ(bare.digitsIndex(), 1);
}

TEST_F(settingsDialog, PortChoiceEnablesPolarity) {
    // Begins in the state that goes with Keine, so that the list is seen to switch on by the
    // choice.
    dlg.setPolarityEnabled(false);
    chooseWith(dlg.portBox, {Qt::Key_Down});
    EXPECT_EQ(dlg.portIndex(), 1);
    EXPECT_TRUE(dlg.polarityBox->isEnabled()) << "a port chosen";
    chooseWith(dlg.portBox, {Qt::Key_Up});
    EXPECT_EQ(dlg.portIndex(), 0);
    EXPECT_FALSE(dlg.polarityBox->isEnabled()) << "Keine chosen";

    // Only the operator's choice switches the polarity list, not the caller's preparation.
    dlg.setPolarityEnabled(true);
    // Selects Keine by the setter. The same selection made with the keys turned the polarity list
    // off a moment ago.
    dlg.setPortIndex(0);
    EXPECT_TRUE(dlg.polarityBox->isEnabled());
}

// The start line's list goes with a chosen port, its polarity list also with a chosen line; the
// lists keep their selections while disabled.
TEST_F(settingsDialog, StartGateListsFollowTheChoices) {
    // Puts the dialog into the state for Keine. The enabling is set by hand, because setting an
    // index does not do it.
    dlg.setPortIndex(0);
    dlg.setStartLineIndex(0);
    dlg.setStartLineEnabled(false);
    dlg.setStartPolarityEnabled(false);
    // One key pressed in one list and the state expected after it. The steps run on the same
    // dialog, so each begins where the one before ended.
    struct Step {
        const char* what;
        QComboBox* list;
        Qt::Key key;
        int port;
        int line;
        bool lineEnabled;
        bool polarityEnabled;
    };
    const Step steps[] = {
        {"a port", dlg.portBox, Qt::Key_Down, 1, 0, true, false},
        {"CTS", dlg.startLineBox, Qt::Key_Down, 1, 1, true, true},
        {"RI", dlg.startLineBox, Qt::Key_End, 1, 3, true, true},
        {"Keine", dlg.portBox, Qt::Key_Up, 0, 3, false, false},
        {"the port again", dlg.portBox, Qt::Key_Down, 1, 3, true, true},
        {"keine", dlg.startLineBox, Qt::Key_Home, 1, 0, true, false},
        {"another port", dlg.portBox, Qt::Key_Down, 2, 0, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        chooseWith(s.list, {s.key});
        EXPECT_EQ(dlg.portIndex(), s.port);
        EXPECT_EQ(dlg.startLineIndex(), s.line);
        EXPECT_EQ(dlg.startLineBox->isEnabled(), s.lineEnabled);
        EXPECT_EQ(dlg.startPolarityBox->isEnabled(), s.polarityEnabled);
    }

    // The caller's preparation switches nothing by itself.
    dlg.setStartLineIndex(2);
    // The last step left the line at keine and its polarity list off. Index 2 set by the caller
    // does not turn it on.
    EXPECT_FALSE(dlg.startPolarityBox->isEnabled());
    dlg.setPortIndex(0);
    EXPECT_TRUE(dlg.startLineBox->isEnabled());
}

TEST_F(settingsDialog, NegativePolarityLocksThePortListForAShowing) {
    struct Case {
        int alg;
        bool portEnabled;
    };
    // Non-negative values follow -1, so a lock that outlived its showing would be found. 1 and 2
    // leave the port list open just as 0 does.
    for (const Case& c : {Case{0, true}, Case{-1, false}, Case{2, true}, Case{1, true}}) {
        alg = c.alg;
        dlg.setPolarityEnabled(true);
        // Both flags begin with the wrong answer, so the checks fail if the function inside the
        // showing does not run.
        bool portEnabled = !c.portEnabled;
        bool algEnabled = false;
        runModal(dlg, [&] {
            // Read while the dialog shows, since the polarity source takes effect for a showing.
            portEnabled = dlg.portBox->isEnabled();
            algEnabled = dlg.polarityBox->isEnabled();
            dlg.reject();
        });
        EXPECT_EQ(portEnabled, c.portEnabled) << "Alg " << c.alg;
        EXPECT_TRUE(algEnabled) << "Alg " << c.alg << ": polarity list untouched";
    }
}

TEST_F(settingsDialog, PortChoiceViewIndexes) {
    dlg.addPortItem("COMä€", 200);
    // Keine, the two ports of the fixture and the new one make four entries, with indexes 0 to 3.
    EXPECT_EQ(dlg.portItemCount(), 4);
    EXPECT_EQ(dlg.portBox->itemText(0), QStringLiteral("Keine"));
    EXPECT_EQ(dlg.portBox->itemText(3), QStringLiteral("COMä€")) << "UTF-8 text";
    // Each item's port number is its own, kept beside its text; "Keine" carries 0, and so does
    // an index outside the list.
    struct Number {
        int index;
        int port;
    };
    for (const Number& n :
         {Number{0, 0}, Number{1, 3}, Number{2, 12}, Number{3, 200}, Number{4, 0}, Number{-1, 0}})
        EXPECT_EQ(dlg.portItemNumber(n.index), n.port) << n.index;

    struct Case {
        int set;
        int got;
    };
    // 4 is one past the last entry and ends as -1, which is no selection; it is not held at 3.
    for (const Case& c : {Case{2, 2}, Case{-1, -1}, Case{0, 0}, Case{4, -1}}) {
        dlg.setPortIndex(c.set);
        EXPECT_EQ(dlg.portIndex(), c.got) << c.set;
        EXPECT_EQ(dlg.portBox->currentIndex(), c.got) << c.set;
    }
    dlg.setPortIndex(-1);
    EXPECT_TRUE(dlg.portBox->currentText().isEmpty()) << "no port shown";
    // The polarity list has two entries, so 2 is already outside and clears the selection.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{2, -1}, Case{-1, -1}}) {
        dlg.setPolarityIndex(c.set);
        EXPECT_EQ(dlg.polarityIndex(), c.got) << c.set;
    }
    dlg.setPolarityEnabled(false);
    EXPECT_FALSE(dlg.polarityBox->isEnabled());
    dlg.setPolarityEnabled(true);
    EXPECT_TRUE(dlg.polarityBox->isEnabled());

    // With the entries keine, CTS, DCD and RI, the highest index is 3.
    for (const Case& c : {Case{3, 3}, Case{0, 0}, Case{4, -1}, Case{-1, -1}, Case{1, 1}}) {
        dlg.setStartLineIndex(c.set);
        EXPECT_EQ(dlg.startLineIndex(), c.got) << c.set;
        EXPECT_EQ(dlg.startLineBox->currentIndex(), c.got) << c.set;
    }
    for (const Case& c : {Case{1, 1}, Case{2, -1}, Case{0, 0}, Case{-1, -1}}) {
        dlg.setStartPolarityIndex(c.set);
        EXPECT_EQ(dlg.startPolarityIndex(), c.got) << c.set;
        EXPECT_EQ(dlg.startPolarityBox->currentIndex(), c.got) << c.set;
    }
    // Switching works in both directions by the caller's word alone, whichever entries are
    // selected.
    for (const bool enabled : {false, true}) {
        dlg.setStartLineEnabled(enabled);
        EXPECT_EQ(dlg.startLineBox->isEnabled(), enabled);
        dlg.setStartPolarityEnabled(enabled);
        EXPECT_EQ(dlg.startPolarityBox->isEnabled(), enabled);
    }
}

// The dialog as the light barrier fills, prepares and reads it.
TEST_F(settingsDialog, RoundTripWithTheLightBarrier) {
    // The rig joins the barrier to a fake serial line and a port watcher, so the test decides
    // which ports exist and can see what is watched.
    BarrierRig rig;
    FakeSerialLine& line = rig.line;
    const SerialPortWatcher& comPort = rig.comPort;
    LightBarrier& barrier = rig.barrier;
    // With ports 3 and 5 present, the scan and the fill give the entries Keine, COM3 and COM5.
    line.present = {3, 5};
    barrier.scanComPorts();

    // A new dialog is needed because the fixture's own already lists COM3 and COM12.
    SettingsDialog fresh;
    barrier.fillPortList(fresh);
    ASSERT_EQ(fresh.portItemCount(), 3);
    EXPECT_EQ(fresh.portBox->itemText(2), QStringLiteral("COM5"));
    EXPECT_EQ(fresh.portItemNumber(2), 5);

    // A stored port missing from the list and an unknown polarity: nothing selected, polarity
    // list enabled; OK without a choice gives port 0 and opens nothing.
    rig.change([](BarrierSettings& s) {
        s.port = 7;
        s.polarity = 2;
    });
    barrier.preparePortChoice(fresh);
    EXPECT_EQ(fresh.portIndex(), -1);
    EXPECT_TRUE(fresh.polarityBox->isEnabled());
    EXPECT_EQ(fresh.polarityIndex(), -1);
    // With nothing selected the dialog has no port number to give but 0, and that replaces the
    // stored 7.
    barrier.applyPortChoice(fresh);
    EXPECT_EQ(barrier.settings().port, 0);
    EXPECT_FALSE(comPort.connected());

    // Port 0: "Keine" selected, polarity list disabled and showing the stored polarity.
    rig.change([](BarrierSettings& s) { s.polarity = 1; });
    barrier.preparePortChoice(fresh);
    EXPECT_EQ(fresh.portIndex(), 0);
    EXPECT_FALSE(fresh.polarityBox->isEnabled());
    EXPECT_EQ(fresh.polarityIndex(), 1);

    // The start gate's lists go with the port list: a stored port missing from the list still
    // offers them, and a line chosen there keeps its polarity list enabled.
    rig.change([](BarrierSettings& s) {
        s.port = 7;
        s.startLine = ModemLine::Dcd;
        s.startPolarity = 1;
    });
    barrier.preparePortChoice(fresh);
    EXPECT_EQ(fresh.startLineIndex(), 2);
    EXPECT_EQ(fresh.startPolarityIndex(), 1);
    EXPECT_TRUE(fresh.startLineBox->isEnabled());
    EXPECT_TRUE(fresh.startPolarityBox->isEnabled());
    bool polarityOffered = false;
    runModal(fresh, [&] {
        fresh.startLineBox->setFocus(Qt::TabFocusReason);
        // Up leads from DCD, entry 2, to CTS, entry 1.
        key(fresh, Qt::Key_Up);
        polarityOffered = fresh.startPolarityBox->isEnabled();
        fresh.okButton->click();
    });
    EXPECT_TRUE(polarityOffered) << "CTS chosen";
    barrier.applyPortChoice(fresh);
    // Port 7 was again missing from the list, so this apply has set the port to 0 once more. That
    // is why the next preparation shows Keine.
    EXPECT_EQ(barrier.settings().startLine, ModemLine::Cts);
    EXPECT_EQ(barrier.settings().startPolarity, 1);

    // "Keine": both lists disabled, showing the stored start gate; the operator's port enables
    // them, and OK opens the port watching the line chosen.
    barrier.preparePortChoice(fresh);
    EXPECT_FALSE(fresh.startLineBox->isEnabled());
    EXPECT_FALSE(fresh.startPolarityBox->isEnabled());
    EXPECT_EQ(fresh.startLineIndex(), 1);
    runModal(fresh, [&] {
        fresh.portBox->setFocus(Qt::TabFocusReason);
        // End takes the last entry, COM5 here and RI in the list of start lines below. The port
        // has to come first, because the line list is disabled until one is chosen.
        key(fresh, Qt::Key_End);
        fresh.startLineBox->setFocus(Qt::TabFocusReason);
        key(fresh, Qt::Key_End);
        fresh.okButton->click();
    });
    EXPECT_TRUE(fresh.startPolarityBox->isEnabled());
    barrier.applyPortChoice(fresh);
    ASSERT_TRUE(comPort.connected());
    EXPECT_EQ(barrier.settings().port, 5);
    EXPECT_EQ(barrier.settings().startLine, ModemLine::Ring);
    // An open port does not mean that the watching has begun, so the watched lines are read once
    // the fake line reports a wait.
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    // DSR is watched besides RI, the start line just chosen, so the start gate adds a line and
    // does not replace one.
    EXPECT_EQ(line.watchedLines, ModemStatus::kDsrOn | ModemStatus::kRingOn);
    barrier.closePort();
}

// Shows one dialog three times with its owner at different places. It has to be placed anew each
// time and not come back where it stood before.
TEST(CfgDialogPlacement, CentredOverTheOwnerAtEveryShowing) {
    QWidget owner;
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    // Taller than the dialog, as the main window is: centred, the dialog stays inside it.
    owner.resize(400, SettingsDialog::kClientHeight + 100);
    owner.show();
    // The owner has to be on the screen before its geometry can serve for the comparison.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    SettingsDialog dlg(&owner);
    // Where the dialog stands once it shows; placing needs no activation.
    auto shownAt = [&] {
        QRect shown;
        // Queued before showModal, which blocks. The timer fires once the modal loop runs, notes
        // the place and ends the showing, so the call returns by itself.
        QTimer::singleShot(0, &dlg, [&] {
            shown = dlg.geometry();
            dlg.reject();
        });
        dlg.showModal();
        return shown;
    };
    for (QPoint at : {QPoint(20, 30), QPoint(60, 50)}) {
        owner.move(desk.topLeft() + at);
        const QPoint diff = shownAt().center() - owner.geometry().center();
        // Centres are whole pixels and sizes may be odd, so a difference of up to 2, x and y
        // added, is accepted.
        EXPECT_LE(diff.manhattanLength(), 2) << at.x() << "," << at.y();
    }

    // An owner pushed off the desktop leaves the dialog on it.
    owner.move(desk.right() - 50, desk.bottom() - 40);
    // About 50 by 40 pixels of the owner are left on the desktop. Centred over it, the dialog
    // would lie outside, so it has to be moved back in.
    const QRect shown = shownAt();
    EXPECT_TRUE(desk.contains(shown)) << shown.x() << "," << shown.y();
}
