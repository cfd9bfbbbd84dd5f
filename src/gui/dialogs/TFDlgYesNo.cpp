/*
 * Asks a modal yes/no question whose text, captions and starting button the caller sets before
 * showModal. focusNext_ carries the focus between showings: setActiveButton chooses it, showEvent
 * applies it and done stores the button focused at closing. Every way of closing goes through
 * done, which reduces the result to mrYes or mrNo.
 */
#include "gui/dialogs/TFDlgYesNo.h"

#include "base/Cp1252.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

TFDlgYesNo::TFDlgYesNo(const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("FDlgYesNo"));
    setWindowTitle(caption);
    setFixedSize(222, 94);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(40, 6, 169, 49);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);

    Icon = new QLabel(this);
    Icon->setObjectName(QStringLiteral("Icon"));
    Icon->setGeometry(4, 14, 32, 32);
    Icon->setPixmap(QIcon(QStringLiteral(":/icons/question.svg")).pixmap(32, 32));

    OKBtn = new QPushButton(QStringLiteral("Ja"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(39, 60, 75, 25);
    CancelBtn = new QPushButton(QStringLiteral("Nein"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(135, 60, 75, 25);
    setTabOrder(OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrNo); });
    // Gives the first showing a button to focus; showEvent uses the pointer without a null test.
    focusNext_ = OKBtn;
}

void TFDlgYesNo::setQuestion(const std::string& text) {
    Label1->setText(FromCp1252(text));
}

void TFDlgYesNo::SetButtonCaptions(const std::string& yes, const std::string& no) {
    OKBtn->setText(FromCp1252(yes));
    CancelBtn->setText(FromCp1252(no));
}

// A value other than Yes or No keeps focusNext_, so the dialog reopens on the button focused when
// it last closed.
void TFDlgYesNo::setActiveButton(Focus focus) {
    if (focus == Focus::Yes)
        focusNext_ = OKBtn;
    else if (focus == Focus::No)
        focusNext_ = CancelBtn;
}

int TFDlgYesNo::showModal() {
    return exec();
}

void TFDlgYesNo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        // The dialog is 222 by 94, so an owner centred at (500, 400) puts its corner at (389,
        // 353).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Enter presses the focused button, so the caller's choice of focus decides what Enter means.
    OKBtn->setDefault(focusNext_ == OKBtn);
    CancelBtn->setDefault(focusNext_ == CancelBtn);
    focusNext_->setFocus(Qt::OtherFocusReason);
}

void TFDlgYesNo::done(int result) {
    // Esc and the close box arrive here as a rejection: the "no" result.
    if (result != mrYes)
        result = mrNo;
    // Read before QDialog::done hides the window, since hiding can take the focus away. If neither
    // button has it, the earlier choice stays.
    if (CancelBtn->hasFocus())
        focusNext_ = CancelBtn;
    else if (OKBtn->hasFocus())
        focusNext_ = OKBtn;
    QDialog::done(result);
}
