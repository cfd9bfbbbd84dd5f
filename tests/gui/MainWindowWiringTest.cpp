#include "barrier/LightBarrier.h"
#include "barrier/SerialLine.h"
#include "base/Cp1252.h"
#include "gui/RaceTimerApplication.h"
#include "gui/TFormMain.h"
#include "gui/dialogs/TCfgDialog.h"
#include "gui/widgets/TLed.h"
#include "gui/widgets/TPanelTimer.h"
#include "gui/widgets/TStartNumberCombo.h"
#include "platform/linux/FileRegistry.h"
#include "support/CurrentDirScope.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
class Wiring : public WindowFixture {
protected:
    Wiring() : WindowFixture(20000) {}
    void makeForm(Registry& reg) {
        form.reset();
        form = std::make_unique<TFormMain>(services(dir.filePath("T"), &reg));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Keys go to the window, as the operator's do, and reach the focused number box.
    void type(const char* text) {
        form->cbStartN->setFocus();
        form->cbStartN->setText("");
        for (const char* c = text; *c; ++c)
            QTest::keyClick(form->windowHandle(), *c);
        QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // A dialog that just closed may still be on its way out.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 5000));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form->windowHandle(), k, m);
    }
    // Runs action inside the settings dialog's modal loop, once it shows.
    void inSettingsDialog(std::function<void(TCfgDialog&)> action) {
        auto* poll = new QTimer(form.get());
        auto waited = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, form.get(), [this, poll, waited, action] {
            TCfgDialog& d = *form->CfgDialog;
            if (!d.isVisible()) {
                if (++*waited > 500) {
                    poll->deleteLater();
                    ADD_FAILURE() << "no settings dialog";
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            action(d);
        });
        poll->start(10);
    }
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};
} // namespace

TEST_F(Wiring, EnterInTheNumberBoxStartsAndStopsByNumber) {
    makeForm(registry);
    type("12");
    ticks.advance(1000);
    type("7");
    EXPECT_EQ(form->table().GetCell(1, 1), "12");
    EXPECT_EQ(form->table().GetCell(1, 2), "7");
    EXPECT_EQ(form->cbStartN->text(), "");
    EXPECT_EQ(form->cbStartN->textColor(), Colors::clRed) << "emptied by START, red on release";

    // With the spare row selected Enter would start it; with a runner selected it stops by number.
    form->table().SelectRow(1);
    ticks.advance(4000);
    type("7");
    EXPECT_EQ(form->table().GetCell(1, 1), "7");
    EXPECT_EQ(form->table().GetCell(2, 1), "4,00");
    EXPECT_EQ(form->table().CurrentRow(), 2) << "12 still runs";
    EXPECT_EQ(form->cbStartN->text(), "12");

    // A number that is in no row stops the selected competitor.
    ticks.advance(1000);
    type("99");
    EXPECT_EQ(form->table().GetCell(2, 2), "6,00");
    EXPECT_EQ(form->table().GetCell(1, 2), "12");
}

TEST_F(Wiring, StartListFillsTheProtocolAndTheBox) {
    makeForm(registry);
    QFile list(dir.filePath("liste.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("101\r\n102\r\n103\r\n");
    list.close();
    dialogs.openAnswers = {list.fileName()};
    QTest::mouseClick(form->sbLoadList, Qt::LeftButton);
    EXPECT_EQ(form->table().RowCount(), 4);
    EXPECT_EQ(form->table().GetCell(1, 3), "103");
    EXPECT_EQ(form->cbStartN->comboStyle(), ComboBoxStyle::DropDown);
    EXPECT_EQ(form->cbStartN->text(), "101");
    key(Qt::Key_F5);
    EXPECT_EQ(form->table().GetCell(4, 1), "20000");
    EXPECT_EQ(form->table().GetCell(1, 1), "101");
    EXPECT_FALSE(form->sbLoadList->isEnabled());

    // An empty list is refused by the table with the report, and the protocol stays.
    QFile empty(dir.filePath("leer.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    dialogs.openAnswers = {empty.fileName()};
    form->table().SelectRow(1);
    form->sbLoadList->setEnabled(true); // as after RESET
    QTest::mouseClick(form->sbLoadList, Qt::LeftButton);
    EXPECT_EQ(errors, std::vector<std::string>{"Rowsize too small."});
    EXPECT_EQ(form->table().RowCount(), 4);
}

TEST_F(Wiring, SettingsDialogPreviewsCancelsAndConfirms) {
    makeForm(registry);
    inSettingsDialog([](TCfgDialog& d) {
        choose(d.cbDigits, 2);
        d.CancelBtn->click();
    });
    int shownIndex = -1;
    form->bCFGClick();
    EXPECT_EQ(form->race().Accuracy(), 2);
    EXPECT_EQ(form->PanelTimer->face().panelWidth(), 446) << "the preview is taken back";

    inSettingsDialog([&](TCfgDialog& d) {
        shownIndex = d.digitsIndex();
        d.OKBtn->click();
    });
    // Alt+E opens it also during a race, while the button is disabled.
    form->mStart->trigger();
    ASSERT_FALSE(form->bCFG->isEnabled());
    key(Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(shownIndex, 2) << "the last choice shows again, also after Abbrechen";
    EXPECT_EQ(form->race().Accuracy(), 0);
    EXPECT_EQ(form->PanelTimer->face().panelWidth(), 325);
    ticks.advance(61005);
    form->mStart->trigger();
    EXPECT_EQ(form->table().GetCell(3, 2), "1.01");
}

TEST_F(Wiring, SettingsSurviveARestartThroughTheRealFile) {
    FileRegistry fileRegistry(dir.filePath("config"));
    makeForm(fileRegistry);
    inSettingsDialog([](TCfgDialog& d) {
        choose(d.cbDigits, 1);
        d.OKBtn->click();
    });
    form->bCFGClick();
    form->resize(900, 450);
    form->FormDestroy();
    ASSERT_TRUE(dialogs.errorBoxes.empty());

    makeForm(fileRegistry);
    EXPECT_EQ(form->race().Accuracy(), 1);
    EXPECT_EQ(form->size(), QSize(900, 450));
    EXPECT_TRUE(QFile::exists(dir.filePath("config/Software/T.reg")));
}

TEST_F(Wiring, ConfiguredLightBarrierOpensAndTriggersStartAndStop) {
    registry.keys[{RegistryHive::CurrentUser, "software\\t"}] = {{"port", 5}, {"alg", 0}};
    serialLine.present = {5};
    makeForm(registry);
    ASSERT_TRUE(serialLine.isOpen);
    EXPECT_EQ(serialLine.opened, std::vector<int>{5});
    EXPECT_TRUE(form->LedStart->isVisible());
    EXPECT_EQ(form->LedStart->Kind(), LedKind::Green);
    EXPECT_EQ(form->LedStop->Kind(), LedKind::Red);
    ASSERT_EQ(form->CfgDialog->portItemCount(), 2);
    EXPECT_EQ(form->CfgDialog->portItemText(1), "COM5");

    // DSR on: START on the current row.
    serialLine.pushEvent(ModemStatus::MS_DSR_ON);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->table().GetCell(4, 1) == "20000"; }, 5000));

    // Arm the stop LED, disarm the start LED: the next edge of the right polarity stops.
    QTest::mouseClick(form->LedStop, Qt::LeftButton);
    QTest::mouseClick(form->LedStart, Qt::LeftButton);
    form->table().SelectRow(1);
    ticks.advance(2500);
    serialLine.pushEvent(0);
    serialLine.pushEvent(ModemStatus::MS_DSR_ON);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->table().GetCell(2, 1) == "2,50"; }, 5000));

    form->FormDestroy();
    EXPECT_FALSE(serialLine.isOpen);
}

TEST_F(Wiring, AFailingPortIsClosedAndReportedOnce) {
    registry.keys[{RegistryHive::CurrentUser, "software\\t"}] = {{"port", 5}};
    serialLine.present = {5};
    makeForm(registry);
    ASSERT_TRUE(form->LedStart->isVisible());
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
    QTest::qWait(50);
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_FALSE(notices()[0]->isModal());
    EXPECT_EQ(notices()[0]->text().toStdString(),
              "Die Lichtschranke an COM5 ist ausgefallen (Systemfehler 5). START und STOPP weiter "
              "mit F5 und F9.");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(form->LedStart->isVisible());
    EXPECT_FALSE(serialLine.isOpen);
    // The operator goes on with F5 while the notice is still open.
    key(Qt::Key_F5);
    EXPECT_EQ(form->table().GetCell(4, 1), "20000") << "keys still time the race";
    notices()[0]->close();
}
