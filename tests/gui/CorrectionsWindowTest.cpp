#include "base/FileEncoding.h"
#include "gui/RaceWindow.h"
#include "gui/dialogs/CorrectionInputDialog.h"
#include "journal/RaceJournal.h"
#include "support/FakeBootId.h"
#include "support/LiveProtocol.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr int kYes = YesNoQuestion::kYes;

// Runs act once ready() holds, polling from the event loop (a menu's or a dialog's own loop
// included); gives up after 5 s with a failure, closing whatever popup or dialog is open.
void whenReady(std::function<bool()> ready, std::function<void()> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, ready, act] {
        if (ready()) {
            timer->stop();
            timer->deleteLater();
            act();
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "never ready";
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        }
    });
    timer->start();
}

// The real window with its recovery file, journal and live pages in the test's own folder; the
// program is "T" there.
class CorrectionsWindow : public WindowFixture {
protected:
    CorrectionsWindow() : WindowFixture(100000) {}

    void open() {
        storeSettingsWithLivePort(livePort);
        SessionServices s = services(dir.filePath(QStringLiteral("T")));
        s.recoveryFolder = dir.filePath(QStringLiteral("data/racetimer"));
        s.dataFolder = dir.filePath(QStringLiteral("data/racetimer"));
        s.bootId = &boot;
        startActiveSession(s);
    }
    ProtocolTable& table() { return session->table(); }
    int row(const char* number) { return table().findRow(ProtocolTable::kColNumber, number); }
    std::string cell(const char* number, int col) { return table().getCell(col, row(number)); }
    std::string time(const char* number) { return cell(number, ProtocolTable::kColTime); }
    // What the grid shows in "Zeit" on the competitor's row.
    QString shownTime(const char* number) {
        QAbstractItemModel* m = ui->protocolGrid->model();
        return m->data(m->index(row(number) - 1, ProtocolTable::kColTime)).toString();
    }
    // The input dialog, once it is up, gets text and Enter.
    void answerInput(const QString& text, QString* prompt = nullptr) {
        whenReady(
            [] { return qobject_cast<CorrectionInputDialog*>(QApplication::activeModalWidget()); },
            [text, prompt] {
                auto* d = qobject_cast<CorrectionInputDialog*>(QApplication::activeModalWidget());
                if (prompt)
                    *prompt = d->promptLabel->text();
                d->inputEdit->setText(text);
                QTest::keyClick(d->inputEdit, Qt::Key_Return);
            });
    }
    // The right button on the competitor's row; the menu's enabled items are kept, and the
    // item named is clicked (none: the menu is closed with Esc).
    std::map<QString, bool> menuOn(const char* number, const char* itemName) {
        std::map<QString, bool> enabled;
        QWidget* viewport = ui->protocolGrid->viewport();
        const QRect rect = ui->protocolGrid->visualRect(
            ui->protocolGrid->model()->index(row(number) - 1, ProtocolTable::kColNumber));
        const QPoint at = rect.center();
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
        whenReady([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                  [&enabled, itemName] {
                      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                      QAction* chosen = nullptr;
                      for (QAction* a : menu->actions()) {
                          if (a->isSeparator())
                              continue;
                          enabled[a->objectName()] = a->isEnabled();
                          if (itemName && a->objectName() == QLatin1String(itemName))
                              chosen = a;
                      }
                      const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
                      if (!shots.isEmpty())
                          menu->window()->grab().save(shots +
                                                      QStringLiteral("/correction-menu.png"));
                      if (chosen)
                          QTest::mouseClick(menu, Qt::LeftButton, {},
                                            menu->actionGeometry(chosen).center());
                      else
                          QTest::keyClick(menu, Qt::Key_Escape);
                  });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &event);
        return enabled;
    }
    QJsonObject liveWhen(const std::function<bool(const QJsonObject&)>& pred) {
        return liveProtocolWhen(livePort, pred);
    }
    std::string savedFile(const char* name, int filterIndex) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        dialogs.saveAnswers = {FakeFileDialogs::SaveChoice{path, filterIndex}};
        QTest::mouseClick(ui->saveButton, Qt::LeftButton);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return fromFileEncoding(f.readAll().toStdString());
    }

    quint16 livePort = freeLoopbackPort();
    FakeBootId boot;
};
} // namespace

TEST_F(CorrectionsWindow, EachCorrectionShowsInTheWindowFilesPagesAndJournalAndSurvivesACrash) {
    open();
    // Five starters a second apart: numbers 1 to 5 from tick 100000 on.
    for (int i = 0; i < 5; ++i) {
        key(Qt::Key_F5);
        ticks.advance(1000);
    }
    // 1 and 2 in, the first pulse given to 1 though 2 had overtaken him.
    ticks.set(110000);
    table().selectRow(row("1"));
    key(Qt::Key_F9);
    ticks.set(111000);
    table().selectRow(row("2"));
    key(Qt::Key_F9);
    ASSERT_EQ(time("1"), "10,00");
    ASSERT_EQ(time("2"), "10,00");
    const int selected = table().currentRow();

    // The right button selects nothing; the menu offers what applies to a finished competitor.
    QString prompt;
    answerInput(QStringLiteral("2"), &prompt);
    const auto finishedMenu = menuOn("1", "swapItem");
    EXPECT_EQ(prompt, QStringLiteral("Zeit von Nr. 1 tauschen mit Nr.:"));
    EXPECT_TRUE(finishedMenu.at("swapItem"));
    EXPECT_TRUE(finishedMenu.at("handTimeItem"));
    EXPECT_FALSE(finishedMenu.at("withdrawStartItem"));
    EXPECT_FALSE(finishedMenu.at("clearStatusItem"));
    EXPECT_EQ(time("1"), "11,00");
    EXPECT_EQ(time("2"), "9,00");
    EXPECT_EQ(shownTime("2"), QStringLiteral("9,00"));
    EXPECT_EQ(cell("2", ProtocolTable::kColPlace), "1");
    EXPECT_EQ(table().getCell(ProtocolTable::kColNumber, table().currentRow()), "3")
        << "the earliest starter on the course is the next finisher";
    EXPECT_EQ(table().currentRow(), selected);

    // The keys act on the selected row: Ctrl+H gives 3 a hand time.
    EXPECT_EQ(ui->window.findChild<QAction*>("handTimeItem")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_H));
    answerInput(QStringLiteral("8,5"));
    key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(time("3"), "8,50 H");
    EXPECT_EQ(shownTime("3"), QStringLiteral("8,50 H"));
    // F8 goes on working beside the corrections: the hand time was the latest finish.
    question.answers = {kYes};
    key(Qt::Key_F8);
    EXPECT_EQ(time("3"), "");
    EXPECT_EQ(cell("3", ProtocolTable::kColTick), "102000");
    answerInput(QStringLiteral("8,50"));
    key(Qt::Key_H, Qt::ControlModifier);
    ASSERT_EQ(time("3"), "8,50 H");

    // Shift+F5 withdraws the selected runner's start; the context menu marks him "n. a.".
    ASSERT_EQ(table().getCell(ProtocolTable::kColNumber, table().currentRow()), "4");
    key(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(cell("4", ProtocolTable::kColTick), "");
    EXPECT_EQ(session->race().nextStartRow(), row("4")) << "the gate's next start is his";
    const auto notStartedMenu = menuOn("4", "notStartedItem");
    EXPECT_FALSE(notStartedMenu.at("withdrawStartItem"));
    EXPECT_TRUE(notStartedMenu.at("notStartedItem"));
    EXPECT_EQ(time("4"), "n. a.");
    // 5 gives up (menu), 1 is disqualified (key).
    menuOn("5", "gaveUpItem");
    table().selectRow(row("1"));
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(shownTime("5"), QStringLiteral("aufg."));
    EXPECT_EQ(shownTime("1"), QStringLiteral("disq."));
    EXPECT_FALSE(ui->stopItem->isEnabled()) << "nobody is on the course any more";
    EXPECT_TRUE(errors.empty()) << errors.front();

    if (const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR"); !shots.isEmpty())
        form->grab().save(shots + QStringLiteral("/corrections.png"));
    // The ranked first, then the statuses ("aufg.", "disq.", "n. a.").
    const std::vector<std::string> order = {"3", "2", "5", "1", "4"};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(table().getCell(ProtocolTable::kColNumber, static_cast<int>(i) + 1), order[i]);
    const std::string text = savedFile("lauf.txt", 4);
    EXPECT_NE(text.find("\r\n1,3,\"8,50 H\",\"2,00\",8500\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n-,1,disq.,\"0,00\",Z11000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n-,5,aufg.,\"4,00\",S104000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n-,4,\"n. a.\",,\r\n"), std::string::npos) << text;
    const std::string csv = savedFile("lauf.csv", 1);
    EXPECT_NE(csv.find("disq."), std::string::npos) << csv;
    EXPECT_NE(csv.find("8,50 H"), std::string::npos) << csv;
    const std::string html = savedFile("lauf.html", 3);
    EXPECT_NE(html.find("aufg."), std::string::npos);
    EXPECT_NE(html.find("n. a."), std::string::npos);

    const QJsonObject live =
        liveWhen([&](const QJsonObject& j) { return liveRowOf(j, "1")["time"] == "disq."; });
    EXPECT_EQ(liveRowOf(live, "1")["state"].toString(), "status");
    EXPECT_EQ(liveRowOf(live, "4")["time"].toString(), "n. a.");
    EXPECT_EQ(liveRowOf(live, "5")["time"].toString(), "aufg.");
    EXPECT_EQ(liveRowOf(live, "3")["time"].toString(), "8,50 H");
    EXPECT_EQ(liveRowOf(live, "3")["ms"].toInt(), 8500);

    session->journal()->waitUntilWritten();
    QFile journal(dir.filePath("data/racetimer/journal/2024-05-01.csv"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const std::string lines = journal.readAll().toStdString();
    for (const char* part :
         {";KORREKTUR;", "Zeit getauscht mit Nr. 2: alt 10,00 (10000 ms), neu 11,00 (11000 ms)",
          "Handzeit: alt läuft seit Tick 102000, neu 8,50 H (8500 ms)",
          "Start zurückgenommen: alt läuft seit Tick 103000 (Split 3,00), neu nicht gestartet",
          "Nicht angetreten: alt nicht gestartet, neu n. a.",
          "Aufgegeben: alt läuft seit Tick 104000, neu aufg.",
          "Disqualifiziert: alt 11,00 (11000 ms), neu disq."})
        EXPECT_NE(lines.find(part), std::string::npos) << part;

    // A crash: the recovery file gives every correction back, and a status is lifted there.
    std::vector<ProtocolTable::Row> before;
    for (int r = 0; r < table().rowCount(); ++r)
        before.push_back(table().rowTexts(r));
    session->flushRecovery();
    closeSession();
    question.answers = {kYes};
    open();
    std::vector<ProtocolTable::Row> after;
    for (int r = 0; r < table().rowCount(); ++r)
        after.push_back(table().rowTexts(r));
    EXPECT_EQ(after, before);
    EXPECT_EQ(shownTime("1"), QStringLiteral("disq."));
    const auto statusMenu = menuOn("1", "clearStatusItem");
    EXPECT_TRUE(statusMenu.at("clearStatusItem"));
    EXPECT_FALSE(statusMenu.at("disqualifiedItem"));
    EXPECT_FALSE(statusMenu.at("swapItem"));
    EXPECT_EQ(time("1"), "11,00");
    EXPECT_EQ(cell("1", ProtocolTable::kColPlace), "3");
    liveWhen([&](const QJsonObject& j) { return liveRowOf(j, "1")["time"] == "11,00"; });

    // Loaded back from the text file, as the next program run would.
    dialogs.openAnswers = {dir.filePath("lauf.txt")};
    QTest::mouseClick(ui->loadButton, Qt::LeftButton);
    after.clear();
    for (int r = 0; r < table().rowCount(); ++r)
        after.push_back(table().rowTexts(r));
    for (const char* n : {"1", "2", "3", "4", "5"})
        EXPECT_EQ(
            after[static_cast<std::size_t>(row(n))],
            before[static_cast<std::size_t>(std::find_if(before.begin(), before.end(),
                                                         [n](const auto& r) { return r[1] == n; }) -
                                            before.begin())])
            << n;
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(dialogs.errorBoxes.empty());
}

TEST_F(CorrectionsWindow, AKeyOnARowItDoesNotApplyToSaysWhyAndEscChangesNothing) {
    open();
    key(Qt::Key_F5);
    ticks.advance(1000);
    table().selectRow(row("1"));
    // A runner has no time to swap: the reason, no dialog.
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Nr. 1 hat keine Zielzeit; nichts getauscht.");
    // Esc in the hand-time dialog keeps him running.
    whenReady(
        [] { return qobject_cast<CorrectionInputDialog*>(QApplication::activeModalWidget()); },
        [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(time("1"), "");
    EXPECT_TRUE(ui->stopItem->isEnabled());
    // A time that is none is refused with the reason.
    answerInput(QStringLiteral("1.75,00"));
    key(Qt::Key_H, Qt::ControlModifier);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "'1.75,00' ist keine Zeit im Format des Protokolls (z. B. 1.02,37).");
    EXPECT_EQ(time("1"), "");
    // The spare row offers no menu (one shown would be closed and counted).
    int menus = 0;
    QTimer::singleShot(200, [&menus] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            ++menus;
            popup->close();
        }
    });
    const QRect spare = ui->protocolGrid->visualRect(
        ui->protocolGrid->model()->index(table().rowCount() - 2, ProtocolTable::kColNumber));
    QContextMenuEvent event(QContextMenuEvent::Mouse, spare.center(),
                            ui->protocolGrid->viewport()->mapToGlobal(spare.center()));
    QCoreApplication::sendEvent(ui->protocolGrid->viewport(), &event);
    QTest::qWait(300);
    EXPECT_EQ(menus, 0);
}

TEST_F(CorrectionsWindow, EachStatusKeyMarksTheSelectedRowAndCtrlRGivesItBack) {
    open();
    // 1, 2 and 3 start a second apart; 1 is in after 10 s, 2 and 3 still run.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_F5);
        ticks.advance(1000);
    }
    ticks.set(110000);
    table().selectRow(row("1"));
    key(Qt::Key_F9);
    ASSERT_EQ(time("1"), "10,00");

    struct Case {
        const char* item;
        Qt::Key key;
        const char* number;
        const char* shown;
    };
    const Case cases[] = {
        {"notStartedItem", Qt::Key_N, "3", "n. a."},
        {"gaveUpItem", Qt::Key_G, "2", "aufg."},
        {"disqualifiedItem", Qt::Key_D, "1", "disq."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(ui->window.findChild<QAction*>(c.item)->shortcut(),
                  QKeySequence(Qt::CTRL | c.key));
        const ProtocolTable::Row before = table().rowTexts(row(c.number));
        table().selectRow(row(c.number));
        key(c.key, Qt::ControlModifier);
        EXPECT_EQ(shownTime(c.number), QString::fromLatin1(c.shown));
        EXPECT_EQ(cell(c.number, ProtocolTable::kColPlace), "-") << "unranked";
        EXPECT_NE(table().currentRow(), row(c.number)) << "a status is never the next finisher";

        // Ctrl+R on the marked row gives it back as it was: running since his start, or his time.
        table().selectRow(row(c.number));
        key(Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(table().rowTexts(row(c.number)), before);
        EXPECT_EQ(shownTime(c.number), QString::fromStdString(before[ProtocolTable::kColTime]));
    }
    // With 2 and 3 running again, STOP goes to the earliest starter.
    EXPECT_EQ(table().getCell(ProtocolTable::kColNumber, table().currentRow()), "2");
    ticks.set(112500);
    key(Qt::Key_F9);
    EXPECT_EQ(time("2"), "11,50");
    EXPECT_TRUE(errors.empty()) << errors.front();
}
