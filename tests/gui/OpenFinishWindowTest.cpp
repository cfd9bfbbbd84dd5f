// Open finish times through the real window, the real serial backend and the real tick counter
// on the simulated USB adapter (the test runs with its library preloaded): the start gate on CTS,
// the finish photocell on DSR. A finish pulse for nobody running selected waits in the window's
// list until F10 (or a click on it) gives it to a competitor.

#include "app/RaceSession.h"
#include "barrier/LightBarrier.h"
#include "base/WholeFile.h"
#include "gui/RaceWindow.h"
#include "gui/dialogs/AssignFinishDialog.h"
#include "gui/widgets/OpenFinishList.h"
#include "journal/JournalEntry.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/PosixSerialLine.h"
#include "recovery/RecoveryFile.h"
#include "support/ApplicationErrorsTo.h"
#include "support/CurrentDirScope.h"
#include "support/EventLoopGuard.h"
#include "support/FakeBootId.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeShell.h"
#include "support/FakeYesNoQuestion.h"
#include "support/GateWindowFixture.h"
#include "support/RecordingErrorReport.h"
#include "support/SimulatedAdapter.h"
#include "support/WindowControls.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/TickCounter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
using namespace std::chrono_literals;

// The gate window, with what these tests read of the open finish times.
class OpenFinishWindow : public GateWindowFixture {
protected:
    // The number of the row of a competitor, and his hidden tick cell.
    int rowOf(const std::string& number) const {
        return session->table().findRow(ProtocolTable::kColNumber, number);
    }
    std::string tickCell(const std::string& number) const {
        return session->table().getCell(ProtocolTable::kColTick, rowOf(number));
    }
    OpenFinishList* openList() const {
        return session->window().findChild<OpenFinishList*>(QStringLiteral("openFinishList"));
    }
    // A beam broken and handled, each edge's tick by what became of it.
    std::int32_t pulse(bool startLine, EdgeFate expected) {
        const std::size_t before = fates.size();
        breakBeam(*adapter, startLine);
        EXPECT_TRUE(processUntil([&] { return fates.size() > before; }, 20000));
        std::this_thread::sleep_for(150ms); // well past the line's lock-out
        processUntil([] { return false; }, 20);
        EXPECT_GT(fates.size(), before);
        if (fates.size() <= before)
            return 0;
        EXPECT_EQ(fates[before].second, expected);
        return fates[before].first;
    }
    void recordFates() {
        QObject::connect(&session->barrier(), &LightBarrier::journalEntry,
                         [this](const JournalEntry& e) {
                             if (e.event == JournalEvent::BarrierEdge && e.lineOn.value_or(false))
                                 fates.emplace_back(e.tick, *e.fate);
                         });
    }
    // F10 in the window; action runs in the dialog once it is up.
    void f10(const std::function<void(AssignFinishDialog&)>& action) {
        session->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&session->window()));
        AssignFinishDialog& dialog = session->assignFinishDialog();
        bool ran = false;
        inDialog(dialog, [&] {
            ran = true;
            action(dialog);
        });
        QTest::keyClick(session->window().windowHandle(), Qt::Key_F10);
        stopWaitingForDialog();
        EXPECT_TRUE(ran) << "F10 opened no dialog";
    }

    // Runs action inside the dialog's modal loop once it is up and active (whenever the key or
    // click that opens it gets its turn), and closes it if the action left it open.
    void inDialog(AssignFinishDialog& dialog, std::function<void()> action) {
        poll = std::make_unique<QTimer>();
        poll->setInterval(10);
        QObject::connect(poll.get(), &QTimer::timeout, &dialog, [this, &dialog, action] {
            if (!dialog.isVisible())
                return;
            poll->stop();
            if (!QTest::qWaitForWindowActive(&dialog)) {
                ADD_FAILURE() << "the dialog did not become active";
                dialog.reject();
                return;
            }
            action();
            if (dialog.isVisible())
                dialog.reject();
        });
        poll->start();
    }
    void stopWaitingForDialog() { poll.reset(); }

    std::vector<std::pair<std::int32_t, EdgeFate>> fates;
    std::unique_ptr<QTimer> poll;
};
} // namespace

TEST_F(OpenFinishWindow, AFinishPulseForAFinishedRowIsKeptAndF10GivesItToTheExpectedFinisher) {
    loadStartList("21\r\n4\r\n17\r\n");
    recordFates();
    ProtocolTable& table = session->table();
    const std::int32_t start21 = pulse(true, EdgeFate::Start);
    const std::int32_t start4 = pulse(true, EdgeFate::Start);
    pulse(true, EdgeFate::Start); // 17
    const std::int32_t finish21 = pulse(false, EdgeFate::Stop);
    ASSERT_EQ(tickCell("21"), std::to_string(tickDiff(finish21, start21)));
    EXPECT_FALSE(openList()->isVisible()) << "no list while nothing waits";

    // The operator reads the winner's time: his row is selected when 4 crosses the line.
    table.selectRow(rowOf("21"));
    ASSERT_FALSE(ui->stopItem->isEnabled());
    const std::int32_t finishA = pulse(false, EdgeFate::OpenFinish);
    const std::int32_t finishB = pulse(false, EdgeFate::OpenFinish);
    EXPECT_TRUE(openList()->isVisible());
    EXPECT_EQ(openList()->count(), 2);
    EXPECT_TRUE(openList()->headingText().startsWith(QStringLiteral("Offene Zielzeiten: 2")));
    auto* lines = openList()->findChild<QListWidget*>(QStringLiteral("openFinishTimes"));
    ASSERT_EQ(lines->count(), 2);
    EXPECT_EQ(lines->item(0)->text(),
              QStringLiteral("1. ") +
                  QString::fromStdString(session->race().raceClockTextAt(finishA)));
    EXPECT_LT(ui->protocolGrid->geometry().bottom(), openList()->geometry().top())
        << "the list below the protocol";
    EXPECT_TRUE(tickCell("4") == std::to_string(start4)) << "4 still runs";

    // F10: the oldest, with the earliest starter among those running in the box. A number of
    // nobody running is refused in the dialog, which stays open; Enter with 4 gives it to him.
    f10([&](AssignFinishDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zielzeit zuordnen"));
        EXPECT_EQ(dialog.numberEdit->text(), QStringLiteral("4"));
        EXPECT_TRUE(dialog.timeLabel->text().contains(
            QString::fromStdString(session->race().raceClockTextAt(finishA))));
        dialog.numberEdit->setText(QStringLiteral("21"));
        QTest::keyClick(dialog.numberEdit, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.messageLabel->text(), QStringLiteral("Nr. 21 ist nicht auf der Strecke."));
        EXPECT_EQ(session->race().openFinishTimes().size(), 2u);
        dialog.numberEdit->setText(QStringLiteral("4"));
        QTest::keyClick(dialog.numberEdit, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(tickCell("4"), std::to_string(tickDiff(finishA, start4)));
    EXPECT_NE(table.getCell(ProtocolTable::kColPlace, rowOf("4")), "-") << "ranked";
    EXPECT_EQ(openList()->count(), 1);
    EXPECT_EQ(session->race().openFinishTimes().ticks(), std::vector<std::int32_t>{finishB});
    EXPECT_EQ(selectedNumber(), "17") << "the next finisher, as after STOP";

    // Esc keeps it open.
    f10([&](AssignFinishDialog& dialog) {
        EXPECT_EQ(dialog.numberEdit->text(), QStringLiteral("17"));
        QTest::keyClick(dialog.numberEdit, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(openList()->count(), 1);

    // A click on it, and "Verwerfen": a false trigger, gone from the list and journaled.
    AssignFinishDialog& dialog = session->assignFinishDialog();
    bool ran = false;
    inDialog(dialog, [&] {
        ran = true;
        dialog.discardButton->click();
    });
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {},
                      lines->visualItemRect(lines->item(0)).center());
    stopWaitingForDialog();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(session->race().openFinishTimes().empty());
    EXPECT_FALSE(openList()->isVisible());
    EXPECT_TRUE(table.getCell(ProtocolTable::kColTime, rowOf("17")).empty());
    EXPECT_TRUE(errors.texts.empty());
}

// The open time is in the recovery file the moment it comes; a session that ends without its
// shutdown (a crash) is offered back with it, and it can be given as before.
TEST_F(OpenFinishWindow, AnOpenTimeSurvivesTheSessionsEnd) {
    loadStartList("8\r\n9\r\n");
    recordFates();
    pulse(true, EdgeFate::Start);
    const std::int32_t start9 = pulse(true, EdgeFate::Start);
    // The spare row selected: nobody running.
    session->table().selectRow(session->table().rowCount() - 1);
    const std::int32_t open = pulse(false, EdgeFate::OpenFinish);
    session->flushRecovery();
    const WholeFile file = readWholeFile(session->recoveryFileName());
    ASSERT_TRUE(file.read()) << file.reason;
    const auto kept = parseRecoveryFile(file.bytes);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->openFinish.ticks(), std::vector<std::int32_t>{open});

    // Gone without its shutdown; the next session restores the race with the open time.
    ui.reset();
    session.reset();
    question.answers = {YesNoQuestion::kYes};
    openSession();
    recordFates();
    EXPECT_EQ(session->race().openFinishTimes().ticks(), std::vector<std::int32_t>{open});
    EXPECT_TRUE(openList()->isVisible());
    f10([&](AssignFinishDialog& dialog) {
        EXPECT_EQ(dialog.numberEdit->text(), QStringLiteral("8"));
        dialog.numberEdit->setText(QStringLiteral("9"));
        QTest::keyClick(dialog.numberEdit, Qt::Key_Return);
    });
    EXPECT_EQ(tickCell("9"), std::to_string(tickDiff(open, start9)));
    EXPECT_TRUE(session->race().openFinishTimes().empty());
}
