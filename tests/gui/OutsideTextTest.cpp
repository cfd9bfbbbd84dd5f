#include "gui/LedBarrierView.h"
#include "gui/RaceTimerApplication.h"
#include "gui/dialogs/HelpWindow.h"
#include "gui/dialogs/YesNoDialog.h"
#include "gui/widgets/Led.h"
#include "platform/qt/QtFileDialogs.h"
#include "reports/ErrorBoxMessage.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// Boxes and labels quote outside text: a hand-edited cell, a file or folder name, the system's
// words about a port. Markup in it is shown as it is, never rendered and never a link, and its
// letters (UTF-8) as they are.
namespace {
const std::string kMarkup = "<a href=\"x\">Jörg € ł link</a><b>";

struct Shown {
    bool found = false;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
};

// Notes the label that shows the markup in whichever window opens, then closes that window:
// modal boxes return, boxes beside the window go away.
Shown showAndClose(const std::function<void()>& show) {
    Shown shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            for (QLabel* label : w->findChildren<QLabel*>()) {
                if (!label->text().contains(QStringLiteral("link</a>")))
                    continue;
                shown = {true, label->textFormat(), label->text()};
                poll.stop();
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->reject();
                else
                    w->close();
                return;
            }
        }
    });
    poll.start(10);
    show();
    if (!QTest::qWaitFor([&] { return shown.found; }, 5000))
        ADD_FAILURE() << "no window showed the text";
    poll.stop();
    return shown;
}
} // namespace

TEST(OutsideText, EveryBoxShowsItAsPlainText) {
    Led start;
    Led stop;
    LedBarrierView barrier(start, stop);
    const QString markup = QString::fromStdString(kMarkup);
    struct Case {
        const char* what;
        std::function<void()> show;
        QString text;
    };
    const Case cases[] = {
        {"the error report", [] { MessageBoxErrorReport().report(kMarkup); },
         markup + QStringLiteral(".")},
        {"the file error box",
         [] {
             QtFileDialogs(nullptr).showErrorBox({"T", kMarkup});
         },
         markup},
        {"the barrier's failure notice", [&] { barrier.showFailure(kMarkup); },
         markup + QStringLiteral(".")},
        {"the yes/no question",
         [] {
             YesNoDialog question(QStringLiteral("T"), nullptr);
             question.setQuestion(kMarkup);
             question.showModal();
         },
         markup},
        {"the missing manual",
         [&] {
             HelpWindow(nullptr).showContents(QStringLiteral("/opt/%1/T-hilfe.html").arg(markup));
         },
         QStringLiteral("Die Hilfedatei /opt/%1/T-hilfe.html wurde nicht gefunden.").arg(markup)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shown shown = showAndClose(c.show);
        EXPECT_EQ(shown.format, Qt::PlainText);
        EXPECT_EQ(shown.text, c.text);
    }
}
