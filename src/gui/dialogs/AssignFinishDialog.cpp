/*
 * Builds and runs a small modal dialog that gives an open race time to a typed number. The caller
 * sets the time, the number and the callbacks, then calls showModal(), which returns one of the
 * three result codes. While the number changes, a lookup callback supplies the line shown below
 * it. The assign button passes the trimmed number to the assign callback, and the dialog closes as
 * assigned when that returns an empty string. Kind changes the captions and the object name, not
 * the control flow.
 */
#include "gui/dialogs/AssignFinishDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AssignFinishDialog::AssignFinishDialog(QWidget* parent, Kind kind)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      kind_(kind) {
    const bool start = kind_ == Kind::Start;
    setObjectName(start ? QStringLiteral("assignStartDialog")
                        : QStringLiteral("assignFinishDialog"));
    setWindowTitle(start ? QStringLiteral("Startzeit zuordnen")
                         : QStringLiteral("Zielzeit zuordnen"));
    setModal(true);

    timeLabel = new QLabel(this);
    timeLabel->setObjectName(QStringLiteral("timeLabel"));
    QFont big = timeLabel->font();
    big.setPixelSize(18);
    big.setBold(true);
    timeLabel->setFont(big);
    auto* numberLabel = new QLabel(QStringLiteral("Nr.:"), this);
    numberEdit = new QLineEdit(this);
    numberEdit->setObjectName(QStringLiteral("numberEdit"));
    numberEdit->setMaxLength(20);
    numberLabel->setBuddy(numberEdit);
    riderLabel = new QLabel(this);
    riderLabel->setObjectName(QStringLiteral("riderLabel"));
    riderLabel->setTextFormat(Qt::PlainText);
    riderLabel->setWordWrap(true);
    riderLabel->hide();
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
    messageLabel->setWordWrap(true);

    assignButton = new QPushButton(QStringLiteral("Zuordnen"), this);
    assignButton->setObjectName(QStringLiteral("assignButton"));
    assignButton->setDefault(true);
    discardButton = new QPushButton(QStringLiteral("Verwerfen"), this);
    discardButton->setObjectName(QStringLiteral("discardButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise. With that off here and on
    // the cancel button, Enter goes to Zuordnen even when one of them has the focus.
    discardButton->setAutoDefault(false);
    cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);

    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(numberLabel);
    numberRow->addWidget(numberEdit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(assignButton);
    buttons->addWidget(discardButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(timeLabel);
    layout->addLayout(numberRow);
    layout->addWidget(riderLabel);
    layout->addWidget(messageLabel);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(numberEdit, &QLineEdit::textChanged, this, &AssignFinishDialog::showRider);
    connect(assignButton, &QPushButton::clicked, this, &AssignFinishDialog::assign);
    // The callback runs before done(), so its work is finished when showModal() returns
    // kDiscarded. Without a callback the dialog still closes with that result.
    connect(discardButton, &QPushButton::clicked, this, [this] {
        if (discard_)
            discard_();
        done(kDiscarded);
    });
    // kKept is 0, the same value as QDialog::Rejected, so Esc and the close box, which go through
    // reject(), give the caller the same result as this button.
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(kKept); });
}

// Position 2 of 5 gives "Offene Zielzeit 2 von 5:" followed by the clock text. The clock text is
// filled in last, so a percent sign in it cannot be taken for a placeholder.
void AssignFinishDialog::setTime(const QString& clockText, int position, int openCount) {
    timeLabel->setText((kind_ == Kind::Start ? QStringLiteral("Offene Startzeit %1 von %2:  %3")
                                             : QStringLiteral("Offene Zielzeit %1 von %2:  %3"))
                           .arg(position)
                           .arg(openCount)
                           .arg(clockText));
}

void AssignFinishDialog::setNumber(const QString& number) {
    numberEdit->setText(number);
    numberEdit->selectAll();
}

// The number may have been set before the lookup was, so the rider line is refreshed here and does
// not wait for the next keystroke.
void AssignFinishDialog::setRiderOf(std::function<QString(const std::string&)> riderOf) {
    riderOf_ = std::move(riderOf);
    showRider();
}

void AssignFinishDialog::showRider() {
    const QString rider =
        riderOf_ ? riderOf_(numberEdit->text().trimmed().toStdString()) : QString();
    riderLabel->setText(rider);
    riderLabel->setVisible(!rider.isEmpty());
}

int AssignFinishDialog::showModal() {
    messageLabel->clear();
    numberEdit->setFocus(Qt::OtherFocusReason);
    return exec();
}

// Shared by a click and Enter. Without an assign callback the fallback text counts as a refusal,
// so the dialog cannot report kAssigned when nothing took the number.
void AssignFinishDialog::assign() {
    const std::string refused = assign_ ? assign_(numberEdit->text().trimmed().toStdString())
                                        : std::string("Keine Zuordnung möglich");
    if (refused.empty()) {
        done(kAssigned);
        return;
    }
    // The full stop is added here, so callbacks return their reason without one. The number is
    // then selected again for retyping.
    messageLabel->setText(QString::fromStdString(refused) + QLatin1Char('.'));
    numberEdit->setFocus(Qt::OtherFocusReason);
    numberEdit->selectAll();
}
