#include "gui/dialogs/YesNoDialog.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {
// The question's place at the dialog's standard size.
constexpr int kLabelWidth = 169;
constexpr int kLabelHeight = 49;
// The widest the question grows to keep each of its lines whole; past it, lines wrap.
constexpr int kWidestLabel = 400;
// The dialog's frame around the question: icon on the left, a margin on the right.
constexpr int kFrameWidth = 222 - kLabelWidth;
} // namespace

YesNoDialog::YesNoDialog(const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("FDlgYesNo"));
    setWindowTitle(caption);
    setFixedSize(222, 94);
    setModal(true);

    questionLabel = new QLabel(QStringLiteral("?"), this);
    questionLabel->setObjectName(QStringLiteral("Label1"));
    questionLabel->setGeometry(40, 6, kLabelWidth, kLabelHeight);
    questionLabel->setAlignment(Qt::AlignCenter);
    // Questions may quote outside text (a file name): never shown as markup.
    questionLabel->setTextFormat(Qt::PlainText);
    questionLabel->setWordWrap(true);

    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("Icon"));
    iconLabel->setGeometry(4, 14, 32, 32);
    iconLabel->setPixmap(QIcon(QStringLiteral(":/icons/question.svg")).pixmap(32, 32));

    yesButton = new QPushButton(QStringLiteral("Ja"), this);
    yesButton->setObjectName(QStringLiteral("OKBtn"));
    yesButton->setGeometry(39, 60, 75, 25);
    noButton = new QPushButton(QStringLiteral("Nein"), this);
    noButton->setObjectName(QStringLiteral("CancelBtn"));
    noButton->setGeometry(135, 60, 75, 25);
    setTabOrder(yesButton, noButton);
    connect(yesButton, &QPushButton::clicked, this, [this] { done(kYes); });
    connect(noButton, &QPushButton::clicked, this, [this] { done(kNo); });
    focusNext_ = yesButton;
}

void YesNoDialog::setQuestion(const std::string& text) {
    const QString question = QString::fromStdString(text);
    questionLabel->setText(question);
    // A longer question makes the dialog wider, so that each of its lines reads whole, and
    // taller for more lines, never smaller than its standard size: the buttons stay centred
    // below the whole text, as at the standard size.
    const QFontMetrics metrics(questionLabel->font());
    int widestLine = 0;
    for (const QString& line : question.split(QLatin1Char('\n')))
        widestLine = std::max(widestLine, metrics.horizontalAdvance(line) + 2);
    const int labelWidth = std::clamp(widestLine, kLabelWidth, kWidestLabel);
    const int labelHeight = std::max(kLabelHeight, questionLabel->heightForWidth(labelWidth));
    const int grown = labelHeight - kLabelHeight;
    const int width = labelWidth + kFrameWidth;
    questionLabel->setGeometry(40, 6, labelWidth, labelHeight);
    const int yesLeft = 40 + labelWidth / 2 - 85;
    yesButton->setGeometry(yesLeft, 60 + grown, 75, 25);
    noButton->setGeometry(yesLeft + 96, 60 + grown, 75, 25);
    setFixedSize(width, 94 + grown);
}

void YesNoDialog::setButtonCaptions(const std::string& yes, const std::string& no) {
    yesButton->setText(QString::fromStdString(yes));
    noButton->setText(QString::fromStdString(no));
}

void YesNoDialog::setActiveButton(Focus focus) {
    if (focus == Focus::Yes)
        focusNext_ = yesButton;
    else if (focus == Focus::No)
        focusNext_ = noButton;
}

int YesNoDialog::showModal() {
    return exec();
}

void YesNoDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        // Measured on the top-level window, so a parent nested inside it still centres the dialog
        // over the whole window.
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Enter presses the focused button, so the caller's choice of focus decides what Enter means.
    yesButton->setDefault(focusNext_ == yesButton);
    noButton->setDefault(focusNext_ == noButton);
    focusNext_->setFocus(Qt::OtherFocusReason);
}

void YesNoDialog::done(int result) {
    // Esc and the close box arrive here as a rejection: the "no" result.
    if (result != kYes)
        result = kNo;
    // The focus has to be saved while the dialog is still visible; after QDialog::done it may have
    // moved on.
    if (noButton->hasFocus())
        focusNext_ = noButton;
    else if (yesButton->hasFocus())
        focusNext_ = yesButton;
    QDialog::done(result);
}
