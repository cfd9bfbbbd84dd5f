/*
 * Exercises the yes/no question dialog: its fixed geometry for a short question, its growth for a
 * longer one, the answer each way of closing gives, and which button holds the focus. The layout
 * tests read widget geometry directly, while the answer tests pass runModal an action to perform
 * on the open dialog and compare what it returns with the YesNoQuestion constants. Each test
 * builds its own dialog, so no state crosses tests. Within a test one dialog is reused, and the
 * focus test depends on the order of its showings.
 */
#include "gui/dialogs/YesNoDialog.h"
#include "support/RunModal.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(YesNoDialog, LayoutAndCaptions) {
    YesNoDialog dlg(QStringLiteral("T"), nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("T"));
    EXPECT_EQ(dlg.size(), QSize(222, 94));
    EXPECT_EQ(dlg.yesButton->geometry(), QRect(39, 60, 75, 25));
    EXPECT_EQ(dlg.noButton->geometry(), QRect(135, 60, 75, 25));
    EXPECT_EQ(dlg.questionLabel->text(), QStringLiteral("?"));
    dlg.setButtonCaptions("OK", "Abbrechen");
    EXPECT_EQ(dlg.noButton->text(), QStringLiteral("Abbrechen"));
}

// A question of two lines (what a recovery brings back, who is still out) is shown whole, the
// buttons below it; a short one again brings back the standard size.
TEST(YesNoDialog, ALongerQuestionMakesTheDialogLargerAndShowsItWhole) {
    YesNoDialog dlg(QStringLiteral("T"), nullptr);
    const struct {
        const char* name;
        std::string text;
    } questions[] = {
        {"recovery", "Protokoll der letzten Sitzung wiederherstellen?\n"
                     "120 Teilnehmer, davon 13 auf der Strecke."},
        {"close", "Beenden?\nNoch 13 auf der Strecke."},
    };
    for (const auto& q : questions) {
        SCOPED_TRACE(q.name);
        dlg.setQuestion(q.text);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        const QRect label = dlg.questionLabel->geometry();
        EXPECT_EQ(dlg.questionLabel->text().toStdString(), q.text);
        EXPECT_GE(label.height(), dlg.questionLabel->heightForWidth(label.width()))
            << "the whole text fits";
        EXPECT_GE(label.height(), 49);
        EXPECT_GT(dlg.yesButton->y(), label.bottom());
        EXPECT_EQ(dlg.noButton->y(), dlg.yesButton->y());
        // QRect::bottom() is y + height - 1, so the standard layout fits this rule too: 60 + 25 -
        // 1 = 84, plus 10 gives 94.
        EXPECT_EQ(dlg.height(), dlg.yesButton->geometry().bottom() + 10);
        const QFontMetrics metrics(dlg.questionLabel->font());
        // Split at the explicit breaks only, so a line that had to wrap to fit the label fails
        // here.
        for (const QString& line : dlg.questionLabel->text().split(QLatin1Char('\n')))
            EXPECT_GE(label.width(), metrics.horizontalAdvance(line)) << "each line reads whole";
        EXPECT_GE(dlg.width(), 222);
        // Compares the free space left of the yes button with that right of the no button; an odd
        // remainder leaves them one pixel apart.
        EXPECT_LE(std::abs((dlg.yesButton->x() - label.left()) -
                           (label.right() - dlg.noButton->geometry().right())),
                  1)
            << "the buttons stand centred below the question";
        const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            dlg.grab().save(shots + QStringLiteral("/question-") + QLatin1String(q.name) +
                            QStringLiteral(".png"));
        dlg.hide();
    }
    // Set after the larger questions on the same dialog, so the size must shrink back, not merely
    // start out right.
    dlg.setQuestion("Beenden?");
    EXPECT_EQ(dlg.size(), QSize(222, 94));
    EXPECT_EQ(dlg.yesButton->geometry(), QRect(39, 60, 75, 25));
}

TEST(YesNoDialog, ResultsOfButtonsAndEscape) {
    YesNoDialog dlg(QStringLiteral("T"), nullptr);
    EXPECT_EQ(runModal(dlg, [&] { dlg.yesButton->click(); }), YesNoQuestion::kYes);
    EXPECT_EQ(runModal(dlg, [&] { dlg.noButton->click(); }), YesNoQuestion::kNo);
    EXPECT_EQ(runModal(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }), YesNoQuestion::kNo);
    EXPECT_EQ(runModal(dlg, [&] { dlg.reject(); }), YesNoQuestion::kNo) << "the close box";
}

TEST(YesNoDialog, FocusIsChosenOrRemembered) {
    YesNoDialog dlg(QStringLiteral("T"), nullptr);
    bool okFocused = false;
    // First showing: OK has the focus, so Enter says yes.
    EXPECT_EQ(runModal(dlg,
                       [&] {
                           // Read while the dialog is still open, because the key press on the
                           // next line ends the showing.
                           okFocused = dlg.yesButton->hasFocus();
                           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                       }),
              YesNoQuestion::kYes);
    EXPECT_TRUE(okFocused);

    // The caller chooses the cancel button: Enter cancels.
    dlg.setActiveButton(YesNoQuestion::Focus::No);
    // Besides the answer, this showing leaves the focus on the no button, which the Keep case
    // below relies on.
    EXPECT_EQ(runModal(dlg, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }),
              YesNoQuestion::kNo);

    // No choice: the button that had the focus last time keeps it.
    dlg.setActiveButton(YesNoQuestion::Focus::Keep);
    bool cancelFocused = false;
    EXPECT_EQ(runModal(dlg,
                       [&] {
                           cancelFocused = dlg.noButton->hasFocus();
                           // Clicks yes although no has the focus, so only the recorded flag, not
                           // the result, tells where the focus was.
                           dlg.yesButton->click();
                       }),
              YesNoQuestion::kYes);
    EXPECT_TRUE(cancelFocused);
}
