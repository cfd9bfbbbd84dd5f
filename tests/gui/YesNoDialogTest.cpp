/*
 * Checks a small yes/no dialog: its fixed layout, the answer each way of closing it gives, and
 * which button has the focus when it is shown. The tests pass runModal an action to carry out on
 * the dialog and compare the answer it returns.
 */
#include "gui/dialogs/YesNoDialog.h"
#include "support/RunModal.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(YesNoDialog, LayoutAndCaptions) {
    YesNoDialog dlg(QStringLiteral("T"), nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("T"));
    EXPECT_EQ(dlg.size(), QSize(222, 94));
    EXPECT_EQ(dlg.yesButton->geometry(), QRect(39, 60, 75, 25));
    EXPECT_EQ(dlg.noButton->geometry(), QRect(135, 60, 75, 25));
    EXPECT_EQ(dlg.questionLabel->text(), QStringLiteral("?"));
    // The captions are given in the order yes, no, so the second one lands on the no button.
    dlg.setButtonCaptions("OK", "Abbrechen");
    EXPECT_EQ(dlg.noButton->text(), QStringLiteral("Abbrechen"));
}

TEST(YesNoDialog, ResultsOfButtonsAndEscape) {
    // One dialog serves all four showings, so an answer must not stick: the No of the second has
    // to replace the Yes of the first.
    YesNoDialog dlg(QStringLiteral("T"), nullptr);
    EXPECT_EQ(runModal(dlg, [&] { dlg.yesButton->click(); }), YesNoQuestion::kYes);
    EXPECT_EQ(runModal(dlg, [&] { dlg.noButton->click(); }), YesNoQuestion::kNo);
    EXPECT_EQ(runModal(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }), YesNoQuestion::kNo);
    EXPECT_EQ(runModal(dlg, [&] { dlg.reject(); }), YesNoQuestion::kNo) << "the close box";
}

// The order of the showings matters, since the last one relies on the focus the one before it left
// on the no button.
TEST(YesNoDialog, FocusIsChosenOrRemembered) {
    YesNoDialog dlg(QStringLiteral("T"), nullptr);
    bool okFocused = false;
    // First showing: OK has the focus, so Enter says yes.
    EXPECT_EQ(runModal(dlg,
                       [&] {
                           okFocused = dlg.yesButton->hasFocus();
                           // Sent to whichever widget has the focus, not to a named button, so the
                           // answer depends on the focus itself.
                           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                       }),
              YesNoQuestion::kYes);
    EXPECT_TRUE(okFocused);

    // The caller chooses the cancel button: Enter cancels.
    dlg.setActiveButton(YesNoQuestion::Focus::No);
    EXPECT_EQ(runModal(dlg, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }),
              YesNoQuestion::kNo);

    // No choice: the button that had the focus last time keeps it.
    dlg.setActiveButton(YesNoQuestion::Focus::Keep);
    bool cancelFocused = false;
    EXPECT_EQ(runModal(dlg,
                       [&] {
                           // Read while the dialog is still up, before the click closes it.
                           cancelFocused = dlg.noButton->hasFocus();
                           dlg.yesButton->click();
                       }),
              YesNoQuestion::kYes);
    EXPECT_TRUE(cancelFocused);
}
