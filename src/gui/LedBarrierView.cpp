#include "gui/LedBarrierView.h"

#include "barrier/LightBarrier.h"
#include "base/ErrorReportText.h"
#include "gui/widgets/Led.h"

#include <QCoreApplication>
#include <QMessageBox>

void LedBarrierView::follow(const LightBarrier& barrier) {
    connect(&barrier, &LightBarrier::ledsChanged, this, [this, &barrier] { showLeds(barrier); });
    connect(&barrier, &LightBarrier::portNoteChanged, this,
            [this, &barrier] { showPortNote(barrier.portNote()); });
    connect(&barrier, &LightBarrier::failed, this, &LedBarrierView::showFailure);
    showLeds(barrier);
    showPortNote(barrier.portNote());
}

void LedBarrierView::showLeds(const LightBarrier& barrier) {
    start_.setKind(barrier.ledKind(BarrierLed::Start));
    stop_.setKind(barrier.ledKind(BarrierLed::Stop));
    const bool shown = barrier.ledsShown();
    for (Led* led : {&start_, &stop_}) {
        led->setCursor(shown ? Qt::PointingHandCursor : Qt::ArrowCursor);
        led->setVisible(shown);
    }
}

void LedBarrierView::showPortNote(const std::string& note) {
    const QString tip = QString::fromStdString(note);
    start_.setToolTip(tip);
    stop_.setToolTip(tip);
}

LedBarrierView::~LedBarrierView() {
    delete notice_;
}

void LedBarrierView::showFailure(const std::string& message) {
    delete notice_;
    // Without a parent: a window of the main window's would take its shortcuts F5 and F9
    // along when it has the focus. It goes with this view, so it never outlives the race.
    notice_ = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(),
                              QString::fromStdString(errorReportText(message)), QMessageBox::Ok);
    notice_->setObjectName(QStringLiteral("barrierFailure"));
    // The system's words about the port, shown as they are.
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWindowModality(Qt::NonModal);
    notice_->setAttribute(Qt::WA_DeleteOnClose);
    // Shown beside the race, not in its way: F5, F9 and the number box keep working.
    notice_->setAttribute(Qt::WA_ShowWithoutActivating);
    notice_->adjustSize();
    const QWidget* main = start_.window();
    notice_->move(main->geometry().center() - notice_->rect().center());
    notice_->show();
}
