#include "gui/dialogs/TFDlgYesNo.h"
#include "support/RunModal.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(YesNoDialog, LayoutAndCaptions) {
    TFDlgYesNo dlg(QStringLiteral("T"), nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("T"));
    EXPECT_EQ(dlg.size(), QSize(222, 94));
    EXPECT_EQ(dlg.OKBtn->geometry(), QRect(39, 60, 75, 25));
    EXPECT_EQ(dlg.CancelBtn->geometry(), QRect(135, 60, 75, 25));
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("?"));
    dlg.SetButtonCaptions("OK", "Abbrechen");
    EXPECT_EQ(dlg.CancelBtn->text(), QStringLiteral("Abbrechen"));
}

TEST(YesNoDialog, ResultsOfButtonsAndEscape) {
    TFDlgYesNo dlg(QStringLiteral("T"), nullptr);
    EXPECT_EQ(RunModal(dlg, [&] { dlg.OKBtn->click(); }), YesNoQuestion::mrYes);
    EXPECT_EQ(RunModal(dlg, [&] { dlg.CancelBtn->click(); }), YesNoQuestion::mrNo);
    EXPECT_EQ(RunModal(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }), YesNoQuestion::mrNo);
    EXPECT_EQ(RunModal(dlg, [&] { dlg.reject(); }), YesNoQuestion::mrNo) << "the close box";
}

TEST(YesNoDialog, FocusIsChosenOrRemembered) {
    TFDlgYesNo dlg(QStringLiteral("T"), nullptr);
    bool okFocused = false;
    // First showing: OK has the focus, so Enter says yes.
    EXPECT_EQ(RunModal(dlg,
                       [&] {
                           okFocused = dlg.OKBtn->hasFocus();
                           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                       }),
              YesNoQuestion::mrYes);
    EXPECT_TRUE(okFocused);

    // The caller chooses the cancel button: Enter cancels.
    dlg.setActiveButton(YesNoQuestion::Focus::No);
    EXPECT_EQ(RunModal(dlg, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }),
              YesNoQuestion::mrNo);

    // No choice: the button that had the focus last time keeps it.
    dlg.setActiveButton(YesNoQuestion::Focus::Keep);
    bool cancelFocused = false;
    EXPECT_EQ(RunModal(dlg,
                       [&] {
                           cancelFocused = dlg.CancelBtn->hasFocus();
                           dlg.OKBtn->click();
                       }),
              YesNoQuestion::mrYes);
    EXPECT_TRUE(cancelFocused);
}
