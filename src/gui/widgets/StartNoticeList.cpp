/*
 * Turns two lists, open start times and numbers whose window passed, into a heading with counts
 * and a scrolling list of lines with buttons. Each call of showNotices replaces both stored lists
 * and rebuilds every line through addLine. Clicks change nothing here; they only leave as signals
 * carrying the tick or the number, so a line stands until showNotices is called without it. The
 * stored vectors and the list rows share one order, open starts first, which the row click relies
 * on.
 */
#include "gui/widgets/StartNoticeList.h"

#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/NoticeHeading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>

namespace {
constexpr int kHeadingHeight = 20;
// Both the row's size hint and wantedHeight use this, so the height asked for matches the lines
// drawn.
constexpr int kLineHeight = 26;
} // namespace

StartNoticeList::StartNoticeList(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    heading_ = makeNoticeHeading(QStringLiteral("startNoticeHeading"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("startNotices"));
    // Without focus or selection, a click on a line leaves the keyboard where it was; itemClicked
    // is still emitted.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    QFont lines = list_->font();
    lines.setPixelSize(13);
    list_->setFont(lines);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        // Rows past the open starts are missed windows: with 2 open starts, row 2 is the first of
        // them and a click on it does nothing.
        if (row >= 0 && row < static_cast<int>(openStarts_.size()))
            emit assignClicked(openStarts_[static_cast<std::size_t>(row)].tick);
    });
}

QString StartNoticeList::headingText() const {
    return heading_->text();
}

// Reads the text stored in each item, so a line cut short on screen still comes back whole.
QStringList StartNoticeList::lineTexts() const {
    QStringList texts;
    for (int i = 0; i < list_->count(); ++i)
        texts << list_->item(i)->data(Qt::UserRole).toString();
    return texts;
}

int StartNoticeList::wantedHeight() const {
    const int frame = 2 * frameWidth();
    // With five notices, as with two, this is the frame plus 20 + 52 + 4 = 76 pixels, and the rest
    // scroll; with none it is the frame plus 24.
    return frame + kHeadingHeight + std::min(count(), 2) * kLineHeight + 4;
}

void StartNoticeList::showNotices(const std::vector<OpenStart>& openStarts,
                                  const std::vector<std::string>& missed) {
    openStarts_ = openStarts;
    missed_ = missed;
    // Both kinds at once: their counts only, so the heading fits the narrowest window; the keys
    // stay in its tooltip.
    const QString open = QStringLiteral("Offene Startzeiten: %1").arg(openStarts_.size());
    const QString passed = QStringLiteral("Startfenster verstrichen: %1").arg(missed_.size());
    if (missed_.empty())
        heading_->setText(open + QStringLiteral("  (F11 zuordnen)"));
    else if (openStarts_.empty())
        heading_->setText(passed + QStringLiteral("  (F12 n. a.)"));
    else
        heading_->setText(open + QStringLiteral("  ·  ") + passed);
    heading_->setToolTip(QStringLiteral("F11: älteste offene Startzeit zuordnen\n"
                                        "F12: ältesten Vorschlag als nicht angetreten bestätigen\n"
                                        "Umschalt+F12: ältesten Vorschlag verwerfen"));
    list_->clear();
    int n = 0;
    for (const OpenStart& open : openStarts_) {
        // The button's handler keeps its own copy, as the loop's reference dies when the next call
        // replaces the vector.
        const std::int32_t tick = open.tick;
        addLine(QStringLiteral("%1. Offene Startzeit %2").arg(++n).arg(open.clockText),
                "assignButton", QStringLiteral("Zuordnen …"), nullptr, {},
                [this, tick] { emit assignClicked(tick); }, {});
    }
    for (const std::string& number : missed_) {
        const QString nr = QString::fromStdString(number);
        addLine(
            QStringLiteral("Nr. %1: Startfenster verstrichen – Nicht angetreten?").arg(nr),
            "confirmButton", QStringLiteral("Ja"), "dismissButton", QStringLiteral("Nein"),
            [this, nr] { emit confirmClicked(nr); }, [this, nr] { emit dismissClicked(nr); });
    }
}

void StartNoticeList::addLine(const QString& text, const char* firstName, const QString& firstText,
                              const char* secondName, const QString& secondText,
                              const std::function<void()>& first,
                              const std::function<void()>& second) {
    // Constructing the item with the list appends it, so the order of addLine calls is the row
    // order.
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, text);
    item->setSizeHint(QSize(0, kLineHeight));
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(4, 1, 2, 1);
    row->setSpacing(4);
    // The buttons keep their place; a long line is cut with "…", its whole text in the tooltip.
    auto* label = new ElidedLabel(line);
    label->setObjectName(QStringLiteral("noticeText"));
    label->setText(text);
    // Ignoring the text's own width lets the layout shrink the label instead of pushing the
    // buttons out.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(text);
    row->addWidget(label, 1);
    const auto button = [line, row](const char* name, const QString& caption,
                                    const std::function<void()>& clicked) {
        auto* b = new QPushButton(caption, line);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        // Narrow, so the line keeps most of the width for its text.
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(caption) + 16);
        QObject::connect(b, &QPushButton::clicked, b, clicked);
        row->addWidget(b);
    };
    button(firstName, firstText, first);
    // A null name means a single button; the empty second handler is then never connected.
    if (secondName != nullptr)
        button(secondName, secondText, second);
    // The list takes ownership of the line widget here, so clearing the list also disposes of its
    // label and buttons.
    list_->setItemWidget(item, line);
}

// No layout manages the two children, so their places are set here, inside the frame.
void StartNoticeList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QRect inner = contentsRect();
    heading_->setGeometry(inner.x(), inner.y(), inner.width(), kHeadingHeight);
    list_->setGeometry(inner.x(), inner.y() + kHeadingHeight, inner.width(),
                       inner.height() - kHeadingHeight);
}
