/*
 * Shows the open finish times as numbered entries under a counting heading and turns a click on an
 * entry into the tick of that time. showTimes replaces items_ and rebuilds the list from it in the
 * same order, so a list row is also an index into items_, which the click handler relies on.
 */
#include "gui/widgets/OpenFinishList.h"

#include "gui/widgets/NoticeHeading.h"

#include <QLabel>
#include <QListWidget>

namespace {
constexpr int kHeadingHeight = 20;
} // namespace

OpenFinishList::OpenFinishList(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    heading_ = makeNoticeHeading(QStringLiteral("openFinishHeading"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("openFinishTimes"));
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setSpacing(2);
    QFont times = list_->font();
    times.setPixelSize(14);
    list_->setFont(times);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        // QListWidget::row gives -1 for an item it does not hold, so both ends are checked before
        // the row indexes items_.
        if (row >= 0 && row < count())
            emit timeClicked(items_[static_cast<std::size_t>(row)].tick);
    });
}

QString OpenFinishList::headingText() const {
    return heading_->text();
}

void OpenFinishList::showTimes(const std::vector<Item>& items) {
    // Stored before the heading is written, because count() reads items_.
    items_ = items;
    heading_->setText(QStringLiteral("Offene Zielzeiten: %1  (F10 zuordnen)").arg(count()));
    list_->clear();
    int n = 0;
    for (const Item& item : items_)
        list_->addItem(QStringLiteral("%1. %2").arg(++n).arg(item.clockText));
    if (list_->count() > 0)
        list_->scrollToItem(list_->item(list_->count() - 1));
}

void OpenFinishList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QRect inner = contentsRect();
    heading_->setGeometry(inner.x(), inner.y(), inner.width(), kHeadingHeight);
    list_->setGeometry(inner.x(), inner.y() + kHeadingHeight, inner.width(),
                       inner.height() - kHeadingHeight);
}
