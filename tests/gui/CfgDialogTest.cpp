/*
 * Drives a TCfgDialog with key events and button clicks and checks its layout, results, callbacks
 * and the port choice calls used by LightBarrier. RunModal shows the dialog, runs the given action
 * during that showing and returns the modal result; the actions here end by closing the dialog.
 * The fixture offers one dialog with two ports, records the previewed accuracies and supplies the
 * polarity from a member that tests change. Selections stay in the dialog between showings, so the
 * order of steps inside a test matters.
 */
#include "barrier/LightBarrier.h"
#include "barrier/TComPort.h"
#include "gui/dialogs/TCfgDialog.h"
#include "support/FakeBarrierView.h"
#include "support/FakeSerialLine.h"
#include "support/RaceRig.h"
#include "support/RunModal.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
// A key as the operator types it: to the window, which hands it to the focused control.
void key(TCfgDialog& dlg, Qt::Key k) {
    // windowHandle() is null until the dialog has a native window, so call this while the dialog
    // shows.
    QTest::keyClick(dlg.windowHandle(), k);
}

class CfgDialog : public ::testing::Test {
protected:
    CfgDialog() {
        dlg.setPreviewAccuracy([this](int a) { previews.push_back(a); });
        dlg.setAlgSource([this] { return alg; });
        // "Keine" is already item 0, so COM3 becomes index 1 and COM12 index 2.
        dlg.addPortItem("COM3");
        dlg.addPortItem("COM12");
    }

    // Focuses control and sends k to it through the window, inside a showing closed with OK.
    void chooseWith(QWidget* control, std::vector<Qt::Key> keys) {
        RunModal(dlg, [&] {
            control->setFocus(Qt::TabFocusReason);
            for (Qt::Key k : keys)
                key(dlg, k);
            dlg.OKBtn->click();
        });
    }

    TCfgDialog dlg;
    std::vector<int> previews;
    // Answer of the polarity source; a negative value locks the port list when the dialog opens.
    int alg = 0;
};
} // namespace

TEST_F(CfgDialog, LayoutTextsAndItems) {
    EXPECT_EQ(dlg.objectName(), QStringLiteral("CfgDialog"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(dlg.width(), 184);
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "fixed frame";

    struct Place {
        QWidget* w;
        const char* name;
        QRect geometry;
    };
    // The buttons are placed from the bottom edge. The second one ends at 95 + 82 = 177, which
    // leaves the same 7 pixels on the right of the 184 as on the left.
    const Place places[] = {
        {dlg.cbDigits, "cbDigits", {80, 7, 98, 21}},
        {dlg.cbPort, "cbPort", {80, 29, 62, 21}},
        {dlg.cbAlg, "cbAlg", {80, 51, 62, 21}},
        {dlg.OKBtn, "OKBtn", {7, dlg.height() - 6 - 28, 82, 28}},
        {dlg.CancelBtn, "CancelBtn", {95, dlg.height() - 6 - 28, 82, 28}},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.w->objectName(), QString::fromLatin1(p.name));
        EXPECT_EQ(p.w->geometry(), p.geometry) << p.name;
    }
    EXPECT_GT(dlg.OKBtn->y(), dlg.cbAlg->geometry().bottom()) << "buttons below the rows";

    struct Caption {
        QLabel* label;
        const char* name;
        QPoint pos;
        const char* text;
    };
    const Caption captions[] = {
        {dlg.Label2, "Label2", {14, 10}, "Uhrzeitformat:"},
        {dlg.Label1, "Label1", {10, 32}, "Lichtschranke:"},
        {dlg.Label6, "Label6", {22, 54}, "Algorithmus:"},
    };
    for (const Caption& c : captions) {
        EXPECT_EQ(c.label->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.label->y(), c.pos.y()) << c.name;
        // At the place given, or further left where the font is wider.
        EXPECT_LE(c.label->x(), c.pos.x()) << c.name;
        EXPECT_GE(c.label->x(), 0) << c.name;
        EXPECT_EQ(c.label->text(), QString::fromLatin1(c.text));
        // The lists begin at x = 80. A right edge above 60 and below 78 shows that the label keeps
        // a gap to its list and, when moved left for a wider font, still ends near it.
        EXPECT_LT(c.label->geometry().right(), 78) << c.name << " runs into its list";
        EXPECT_GT(c.label->geometry().right(), 60) << c.name;
    }
    EXPECT_EQ(dlg.OKBtn->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.CancelBtn->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(dlg.OKBtn->isDefault());

    auto items = [](QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    // The list runs from fine to coarse, so index 0 stands for accuracy 2 and index 2 for accuracy
    // 0.
    EXPECT_EQ(items(dlg.cbDigits), QStringList({"HH:MM.SS,ms", "HH:MM.SS,s", "HH:MM.SS"}));
    EXPECT_EQ(items(dlg.cbPort), QStringList({"Keine", "COM3", "COM12"}));
    EXPECT_EQ(items(dlg.cbAlg), QStringList({"Ein", "Aus"}));
    for (QComboBox* c : {dlg.cbDigits, dlg.cbPort, dlg.cbAlg}) {
        EXPECT_FALSE(c->isEditable()) << c->objectName().toStdString();
        EXPECT_EQ(c->currentIndex(), 0) << c->objectName().toStdString();
    }
    EXPECT_EQ(dlg.digitsIndex(), 0);
}

TEST_F(CfgDialog, TabOrderStartsAtOk) {
    std::vector<QWidget*> visited;
    RunModal(dlg, [&] {
        // The focus is noted before each Tab, so the first entry is the control focused on
        // opening; five controls need a sixth round to show that the order wraps to OK.
        for (int i = 0; i < 6; ++i) {
            visited.push_back(QApplication::focusWidget());
            key(dlg, Qt::Key_Tab);
        }
        dlg.reject();
    });
    const std::vector<QWidget*> expected{dlg.OKBtn,  dlg.CancelBtn, dlg.cbDigits,
                                         dlg.cbPort, dlg.cbAlg,     dlg.OKBtn};
    EXPECT_EQ(visited, expected);
}

TEST_F(CfgDialog, ResultsOfKeysAndButtons) {
    struct Case {
        const char* name;
        std::function<void()> action;
        int result;
    };
    const Case cases[] = {
        {"Enter on OK", [&] { key(dlg, Qt::Key_Return); }, TCfgDialog::mrOk},
        {"Enter in a list",
         [&] {
             dlg.cbPort->setFocus(Qt::TabFocusReason);
             key(dlg, Qt::Key_Return);
         },
         TCfgDialog::mrOk},
        {"Esc", [&] { key(dlg, Qt::Key_Escape); }, TCfgDialog::mrCancel},
        {"Abbrechen", [&] { dlg.CancelBtn->click(); }, TCfgDialog::mrCancel},
        {"OK", [&] { dlg.OKBtn->click(); }, TCfgDialog::mrOk},
        {"close box", [&] { dlg.close(); }, TCfgDialog::mrCancel},
    };
    for (const Case& c : cases) {
        // The focus outlasts a showing. Without this line the case after "Enter in a list" would
        // start in the port list.
        dlg.OKBtn->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(RunModal(dlg, c.action), c.result) << c.name;
        EXPECT_FALSE(dlg.isVisible()) << c.name;
    }
}

TEST_F(CfgDialog, FormatPreviewAndSelectionKeptAfterCancel) {
    // The callback gets the accuracy, which is 2 minus the index: Down to index 1 sends 1, Down to
    // index 2 sends 0, Up to index 1 sends 1 again.
    chooseWith(dlg.cbDigits, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up});
    EXPECT_EQ(previews, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(dlg.digitsIndex(), 1);

    // A cancelled choice stays in the list for the next showing.
    previews.clear();
    RunModal(dlg, [&] {
        dlg.cbDigits->setFocus(Qt::TabFocusReason);
        key(dlg, Qt::Key_Down);
        key(dlg, Qt::Key_Escape);
    });
    // Down moved from index 1 to 2 and sent 0. Esc sends no further preview, so the last previewed
    // accuracy is the cancelled one.
    EXPECT_EQ(previews, std::vector<int>{0});
    int shownIndex = -1;
    RunModal(dlg, [&] {
        // Read during the showing, so that a selection reset on opening would be noticed.
        shownIndex = dlg.digitsIndex();
        dlg.reject();
    });
    EXPECT_EQ(shownIndex, 2);

    // Without a preview the choice is still taken.
    TCfgDialog bare;
    RunModal(bare, [&] {
        bare.cbDigits->setFocus(Qt::TabFocusReason);
        key(bare, Qt::Key_Down);
        bare.OKBtn->click();
    });
    EXPECT_EQ(bare.digitsIndex(), 1);
}

TEST_F(CfgDialog, PortChoiceEnablesPolarity) {
    dlg.setAlgEnabled(false);
    chooseWith(dlg.cbPort, {Qt::Key_Down});
    EXPECT_EQ(dlg.portIndex(), 1);
    EXPECT_TRUE(dlg.cbAlg->isEnabled()) << "a port chosen";
    chooseWith(dlg.cbPort, {Qt::Key_Up});
    EXPECT_EQ(dlg.portIndex(), 0);
    EXPECT_FALSE(dlg.cbAlg->isEnabled()) << "Keine chosen";

    // Only the operator's choice switches the polarity list, not the caller's preparation.
    dlg.setAlgEnabled(true);
    // Picking index 0 by key disabled the list above; setting the same index from code leaves it
    // enabled.
    dlg.setPortIndex(0);
    EXPECT_TRUE(dlg.cbAlg->isEnabled());
}

TEST_F(CfgDialog, NegativePolarityLocksThePortListForAShowing) {
    struct Case {
        int alg;
        bool portEnabled;
    };
    // The locking case comes second, so the two after it also show that the port list is unlocked
    // again at the next opening.
    for (const Case& c : {Case{0, true}, Case{-1, false}, Case{2, true}, Case{1, true}}) {
        alg = c.alg;
        dlg.setAlgEnabled(true);
        // Starts as the opposite of what is expected, so the check fails if the action never runs.
        bool portEnabled = !c.portEnabled;
        bool algEnabled = false;
        RunModal(dlg, [&] {
            portEnabled = dlg.cbPort->isEnabled();
            algEnabled = dlg.cbAlg->isEnabled();
            dlg.reject();
        });
        EXPECT_EQ(portEnabled, c.portEnabled) << "Alg " << c.alg;
        EXPECT_TRUE(algEnabled) << "Alg " << c.alg << ": polarity list untouched";
    }
}

TEST_F(CfgDialog, PortChoiceViewIndexes) {
    dlg.addPortItem("COM\xE4");
    EXPECT_EQ(dlg.portItemCount(), 4);
    EXPECT_EQ(dlg.portItemText(0), "Keine");
    EXPECT_EQ(dlg.portItemText(3), "COM\xE4") << "Windows-1252 both ways";
    EXPECT_EQ(dlg.cbPort->itemText(3), QStringLiteral("COM\u00E4"));

    struct Case {
        int set;
        int got;
    };
    // Four items have indexes 0 to 3, so 4 is past the end and clears the selection, which reads
    // back as -1.
    for (const Case& c : {Case{2, 2}, Case{-1, -1}, Case{0, 0}, Case{4, -1}}) {
        dlg.setPortIndex(c.set);
        EXPECT_EQ(dlg.portIndex(), c.got) << c.set;
        EXPECT_EQ(dlg.cbPort->currentIndex(), c.got) << c.set;
    }
    dlg.setPortIndex(-1);
    EXPECT_TRUE(dlg.cbPort->currentText().isEmpty()) << "no port shown";
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{2, -1}, Case{-1, -1}}) {
        dlg.setAlgIndex(c.set);
        EXPECT_EQ(dlg.algIndex(), c.got) << c.set;
    }
    dlg.setAlgEnabled(false);
    EXPECT_FALSE(dlg.cbAlg->isEnabled());
    dlg.setAlgEnabled(true);
    EXPECT_TRUE(dlg.cbAlg->isEnabled());
}

// The dialog as the light barrier fills, prepares and reads it.
TEST_F(CfgDialog, RoundTripWithTheLightBarrier) {
    RaceRig rig;
    FakeSerialLine line;
    // Two present ports give three items, with "Keine" first. Port 5 then stands at index 2, so a
    // list index is not a port number.
    line.present = {3, 5};
    TComPort comPort(line);
    FakeBarrierView view;
    LightBarrier barrier(comPort, rig.race, view);
    barrier.initialize();
    barrier.ScanComPorts();

    // A new dialog, since the fixture's already holds COM3 and COM12 and the item count would be
    // off.
    TCfgDialog fresh;
    barrier.FillPortList(fresh);
    ASSERT_EQ(fresh.portItemCount(), 3);
    EXPECT_EQ(fresh.cbPort->itemText(2), QStringLiteral("COM5"));

    // A stored port missing from the list and an unknown polarity: nothing selected, polarity
    // list enabled; OK without a choice gives port 0 and opens nothing.
    barrier.SetPort(7);
    barrier.setPolarity(2);
    barrier.PreparePortChoice(fresh);
    EXPECT_EQ(fresh.portIndex(), -1);
    EXPECT_TRUE(fresh.cbAlg->isEnabled());
    EXPECT_EQ(fresh.algIndex(), -1);
    // An index of -1 is taken as no port, so the stored 7 is replaced by 0.
    barrier.ApplyPortChoice(fresh);
    EXPECT_EQ(barrier.Port(), 0);
    EXPECT_FALSE(comPort.Connected());

    // Port 0: "Keine" selected, polarity list disabled and showing the stored polarity.
    barrier.setPolarity(1);
    barrier.PreparePortChoice(fresh);
    EXPECT_EQ(fresh.portIndex(), 0);
    EXPECT_FALSE(fresh.cbAlg->isEnabled());
    EXPECT_EQ(fresh.algIndex(), 1);
}

TEST(CfgDialogPlacement, CentredOverTheOwnerAtEveryShowing) {
    QWidget owner;
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    owner.resize(400, 300);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    TCfgDialog dlg(&owner);
    // Where the dialog stands once it shows; placing needs no activation.
    auto shownAt = [&] {
        QRect shown;
        // showModal blocks until the dialog closes, so the reading is queued beforehand. The timer
        // fires inside the modal loop, and reject() lets showModal return.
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
        EXPECT_LE(diff.manhattanLength(), 2) << at.x() << "," << at.y();
    }

    // An owner pushed off the desktop leaves the dialog on it.
    owner.move(desk.right() - 50, desk.bottom() - 40);
    const QRect shown = shownAt();
    EXPECT_TRUE(desk.contains(shown)) << shown.x() << "," << shown.y();
}
