#include "gui/RaceTimerApplication.h"
#include "platform/qt/QtFileDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// Qt's own dialogs and buttons speak German in the German program, whatever the system's
// language (the tests run with the environment ctest gives them, usually no LANG at all).
namespace {
RaceTimerApplication& app() {
    return *static_cast<RaceTimerApplication*>(QCoreApplication::instance());
}

bool translationInstalled() {
    return QFileInfo::exists(RaceTimerApplication::qtTranslationFile());
}

// A button's text as it reads, without the mark of its shortcut letter.
QString shown(QString text) {
    return text.remove(QLatin1Char('&'));
}

struct DialogTexts {
    bool found = false;
    QString lookIn;
    QString accept;
    QString cancel;
    QStringList nameFilters;
    QString selectedFilter;
};

// The texts of the file dialog that show opens, read once it is visible; then the dialog is
// cancelled.
DialogTexts readFileDialog(const std::function<void()>& show) {
    DialogTexts texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            texts.found = true;
            texts.nameFilters = dialog->nameFilters();
            texts.selectedFilter = dialog->selectedNameFilter();
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel")))
                texts.lookIn = label->text();
            if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
                for (QAbstractButton* b : box->buttons()) {
                    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                        texts.accept = shown(b->text());
                    else if (box->buttonRole(b) == QDialogButtonBox::RejectRole)
                        texts.cancel = shown(b->text());
                }
            }
            poll.stop();
            dialog->reject();
            return;
        }
    });
    poll.start(10);
    QTimer::singleShot(10000, [&] {
        // A dialog that never showed: close whatever modal window is left.
        poll.stop();
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    show();
    return texts;
}
} // namespace

TEST(GermanQtTexts, TheLocaleIsGermanWhateverTheSystemSays) {
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
}

TEST(GermanQtTexts, StandardButtonsSpeakGerman) {
    if (!translationInstalled())
        GTEST_SKIP() << "Qt's German translation is not installed ("
                     << RaceTimerApplication::qtTranslationFile().toStdString()
                     << ", Debian package qt6-translations-l10n)";
    EXPECT_TRUE(app().qtTextsGerman());
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                         QDialogButtonBox::Open | QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(shown(box.button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Abbrechen"));
    EXPECT_EQ(shown(box.button(QDialogButtonBox::Save)->text()), QStringLiteral("Speichern"));
    EXPECT_EQ(shown(box.button(QDialogButtonBox::Open)->text()), QString::fromUtf8("Öffnen"));
    EXPECT_EQ(shown(box.button(QDialogButtonBox::Yes)->text()), QStringLiteral("Ja"));
    EXPECT_EQ(shown(box.button(QDialogButtonBox::No)->text()), QStringLiteral("Nein"));
}

// The program's own open and save dialogs, as the operator gets them.
TEST(GermanQtTexts, TheProgramsFileDialogsSpeakGerman) {
    if (!translationInstalled())
        GTEST_SKIP() << "Qt's German translation is not installed ("
                     << RaceTimerApplication::qtTranslationFile().toStdString()
                     << ", Debian package qt6-translations-l10n)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtFileDialogs dialogs(nullptr);

    const DialogTexts open =
        readFileDialog([&] { EXPECT_FALSE(dialogs.openFile(dir.path(), {"Textdatei (*.txt)"})); });
    ASSERT_TRUE(open.found);
    EXPECT_EQ(open.lookIn, QStringLiteral("Suchen in:"));
    EXPECT_EQ(open.accept, QString::fromUtf8("Öffnen"));
    EXPECT_EQ(open.cancel, QStringLiteral("Abbrechen"));

    const DialogTexts save = readFileDialog(
        [&] { EXPECT_FALSE(dialogs.saveFile(dir.path(), "lauf", {"Textdatei (*.txt)"}, 1)); });
    ASSERT_TRUE(save.found);
    EXPECT_EQ(save.lookIn, QStringLiteral("Suchen in:"));
    EXPECT_EQ(save.accept, QStringLiteral("Speichern"));
    EXPECT_EQ(save.cancel, QStringLiteral("Abbrechen"));
}

// The open dialog offers the types it is given, the first one shown first: the start-list
// button's offers the participant list beside the text file.
TEST(QtFileDialogs, TheOpenDialogOffersTheTypesItIsGiven) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtFileDialogs dialogs(nullptr);
    const DialogTexts open = readFileDialog([&] {
        EXPECT_FALSE(
            dialogs.openFile(dir.path(), {"Text file (*.txt)", "Teilnehmerliste (*.csv)"}));
    });
    ASSERT_TRUE(open.found);
    EXPECT_EQ(open.nameFilters, (QStringList{QStringLiteral("Text file (*.txt)"),
                                             QStringLiteral("Teilnehmerliste (*.csv)")}));
    EXPECT_EQ(open.selectedFilter, QStringLiteral("Text file (*.txt)"));
}
