/*
 * Asks for one line of text in a modal dialog that can be used again for different questions. The
 * constructor builds the controls once; ask() then sets the caption, prompt and initial text,
 * showModal() runs the dialog, and text() reads the line afterwards. The call to ask() belongs
 * before each showing, because the line otherwise still holds what was last typed.
 */
#include "gui/dialogs/CorrectionInputDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CorrectionInputDialog::CorrectionInputDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("correctionInputDialog"));
    setModal(true);
    promptLabel = new QLabel(this);
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    // The prompt names a start number, which is outside text: never markup.
    promptLabel->setTextFormat(Qt::PlainText);
    inputEdit = new QLineEdit(this);
    inputEdit->setObjectName(QStringLiteral("inputEdit"));
    // The limit also applies to the initial text given to ask(): anything past 20 characters is
    // cut off.
    inputEdit->setMaxLength(20);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel);
    layout->addWidget(inputEdit);
    layout->addLayout(buttons);
    setMinimumWidth(260);
}

void CorrectionInputDialog::ask(const QString& caption, const QString& prompt,
                                const QString& initial) {
    setWindowTitle(caption);
    promptLabel->setText(prompt);
    inputEdit->setText(initial);
    inputEdit->selectAll();
    inputEdit->setFocus(Qt::OtherFocusReason);
}

// Returns the line whether the dialog was accepted or cancelled, so the caller has to check the
// result of showModal() first. A line of blanks comes back empty.
QString CorrectionInputDialog::text() const {
    return inputEdit->text().trimmed();
}
