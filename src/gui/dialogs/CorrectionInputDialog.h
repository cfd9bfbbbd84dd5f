#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The small input of a correction: one line (the other start number of a swap, a hand time),
// OK and Abbrechen. Enter takes the text, Esc keeps everything as it was.
class CorrectionInputDialog : public QDialog {
    Q_OBJECT
public:
    explicit CorrectionInputDialog(QWidget* parent);

    // The caption, the prompt above the line and what the line holds at first (all selected, so
    // typing replaces it).
    void ask(const QString& caption, const QString& prompt, const QString& initial);
    QString text() const;
    // QDialog::Accepted or Rejected.
    int showModal() { return exec(); }

    QLabel* promptLabel = nullptr;
    QLineEdit* inputEdit = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
