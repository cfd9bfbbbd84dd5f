// The main window's corrections on a competitor: the row's context menu, the keys that act on
// the selected row, and the input of a swap and a hand time. Race control decides what applies
// and does it; the window asks for the input and forwards it.

#include "gui/RaceWindow.h"

#include "gui/dialogs/CorrectionInputDialog.h"
#include "gui/widgets/ProtocolGrid.h"
#include "timing/CompetitorStatus.h"
#include "timing/ProtocolTable.h"

#include <QAction>
#include <QMenu>

#include <array>
#include <utility>

void RaceWindow::buildCorrectionMenu() {
    correctionMenu = new QMenu(this);
    correctionMenu->setObjectName(QStringLiteral("correctionMenu"));
    const auto item = [this](QAction*& into, const char* name, const QString& text,
                             const QKeySequence& key, Correction kind,
                             CompetitorStatus status = CompetitorStatus::DidNotStart) {
        into = new QAction(text, this);
        into->setObjectName(QString::fromLatin1(name));
        into->setShortcut(key);
        into->setShortcutContext(Qt::WindowShortcut);
        // Shown in the menu, taken by the window when the menu is closed.
        into->setShortcutVisibleInContextMenu(true);
        addAction(into);
        correctionMenu->addAction(into);
        connect(into, &QAction::triggered, this, [this, kind, status] { correct(kind, status); });
    };
    // Ctrl and a letter of the word, and Shift+F5 beside START's F5; none of them is a key the
    // number box or the protocol grid uses.
    item(swapItem, "swapItem", QStringLiteral("Zeit tauschen mit Nr. ..."),
         QKeySequence(Qt::CTRL | Qt::Key_T), Correction::Swap);
    item(handTimeItem, "handTimeItem", QStringLiteral("Handzeit ..."),
         QKeySequence(Qt::CTRL | Qt::Key_H), Correction::HandTime);
    item(withdrawStartItem, "withdrawStartItem", QStringLiteral("Start zurücknehmen"),
         QKeySequence(Qt::SHIFT | Qt::Key_F5), Correction::WithdrawStart);
    correctionMenu->addSeparator();
    item(notStartedItem, "notStartedItem",
         QString::fromUtf8(statusName(CompetitorStatus::DidNotStart)),
         QKeySequence(Qt::CTRL | Qt::Key_N), Correction::Status, CompetitorStatus::DidNotStart);
    item(gaveUpItem, "gaveUpItem", QString::fromUtf8(statusName(CompetitorStatus::GaveUp)),
         QKeySequence(Qt::CTRL | Qt::Key_G), Correction::Status, CompetitorStatus::GaveUp);
    item(disqualifiedItem, "disqualifiedItem",
         QString::fromUtf8(statusName(CompetitorStatus::Disqualified)),
         QKeySequence(Qt::CTRL | Qt::Key_D), Correction::Status, CompetitorStatus::Disqualified);
    item(clearStatusItem, "clearStatusItem", QStringLiteral("Status aufheben"),
         QKeySequence(Qt::CTRL | Qt::Key_R), Correction::ClearStatus);
    correctionInput = new CorrectionInputDialog(this);
    connect(protocolGrid, &ProtocolGrid::rowMenuRequested, this, &RaceWindow::openRowMenu);
}

void RaceWindow::openRowMenu(int row, const QPoint& globalPos) {
    if (!race_)
        return;
    const RaceControl::CorrectionChoices choices = race_->correctionsFor(row);
    if (!choices.any())
        return;
    const std::array<std::pair<QAction*, bool>, 7> items{{
        {swapItem, choices.swapTimes},
        {handTimeItem, choices.handTime},
        {withdrawStartItem, choices.withdrawStart},
        {notStartedItem, choices.status[static_cast<std::size_t>(CompetitorStatus::DidNotStart)]},
        {gaveUpItem, choices.status[static_cast<std::size_t>(CompetitorStatus::GaveUp)]},
        {disqualifiedItem,
         choices.status[static_cast<std::size_t>(CompetitorStatus::Disqualified)]},
        {clearStatusItem, choices.clearStatus},
    }};
    for (const auto& [action, enabled] : items)
        action->setEnabled(enabled);
    correctionMenu->setTitle(QStringLiteral("Nr. ") + QString::fromStdString(table_.getCell(
                                                          ProtocolTable::kColNumber, row)));
    menuRow_ = row;
    correctionMenu->exec(globalPos);
    menuRow_.reset();
    // The keys act on the selected row, whose choices race control checks when they come.
    for (const auto& [action, enabled] : items)
        action->setEnabled(true);
}

void RaceWindow::correct(Correction kind, CompetitorStatus status) {
    if (!race_)
        return;
    const int row = menuRow_.value_or(table_.currentRow());
    if (row < 1 || row >= table_.rowCount())
        return;
    const QString number = QString::fromStdString(table_.getCell(ProtocolTable::kColNumber, row));
    const RaceControl::CorrectionChoices choices = race_->correctionsFor(row);
    switch (kind) {
    case Correction::Swap:
        // Without a time there is nothing to ask: race control names the reason.
        if (choices.swapTimes) {
            correctionInput->ask(QStringLiteral("Zeit tauschen"),
                                 QStringLiteral("Zeit von Nr. %1 tauschen mit Nr.:").arg(number),
                                 QString());
            if (correctionInput->showModal() != QDialog::Accepted)
                return;
        }
        emit swapTimesRequested(number, choices.swapTimes ? correctionInput->text() : QString());
        break;
    case Correction::HandTime: {
        QString shown;
        if (choices.handTime) {
            const std::string& time = table_.getCell(ProtocolTable::kColTime, row);
            correctionInput->ask(QStringLiteral("Handzeit"),
                                 QStringLiteral("Handzeit für Nr. %1 (z. B. 1.02,37):").arg(number),
                                 QString::fromStdString(std::string(withoutHandMark(time))));
            if (correctionInput->showModal() != QDialog::Accepted)
                return;
            shown = correctionInput->text();
        }
        emit handTimeRequested(number, shown);
        break;
    }
    case Correction::WithdrawStart:
        emit withdrawStartRequested(number);
        break;
    case Correction::Status:
        emit statusRequested(number, status);
        break;
    case Correction::ClearStatus:
        emit clearStatusRequested(number);
        break;
    }
    focusStartNumber();
}
