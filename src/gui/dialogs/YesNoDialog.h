#pragma once

#include "timing/YesNoQuestion.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The shared yes/no question. It lives for the whole run and keeps its question, captions and
// the button that had the focus when it last closed.
class YesNoDialog : public QDialog, public YesNoQuestion {
    Q_OBJECT
public:
    // Shown centred over its parent window, once it has one.
    YesNoDialog(const QString& caption, QWidget* parent);

    void setQuestion(const std::string& text) override;
    void setButtonCaptions(const std::string& yes, const std::string& no) override;
    void setActiveButton(Focus focus) override;
    int showModal() override;

    QLabel* questionLabel = nullptr;
    QLabel* iconLabel = nullptr;
    QPushButton* yesButton = nullptr;
    QPushButton* noButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QPushButton* focusNext_ = nullptr;
};
