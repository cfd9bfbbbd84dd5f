#pragma once

#include "barrier/PortChoiceView.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

// The settings dialog: time format, light-barrier port and polarity. It lives for the whole run
// and keeps its selections between showings. The caller fills the port list once
// (FillPortList), prepares it before each showing (PreparePortChoice) and applies the result
// after OK; the dialog itself only previews the time format and switches the lists' enabled
// states.
class TCfgDialog : public QDialog, public PortChoiceView {
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int kClientWidth = 184;
    static constexpr int kClientHeight = 116;

    explicit TCfgDialog(QWidget* parent = nullptr);

    // Called with the accuracy (2 = hundredths .. 0 = whole seconds) of every format chosen in
    // cbDigits, so that the clocks show it at once.
    void setPreviewAccuracy(std::function<void(int accuracy)> preview);
    // The current polarity, read each time the dialog is about to be shown: a negative one locks
    // the port list for that showing. Without a source the port list is always enabled.
    void setAlgSource(std::function<int()> alg);

    // Shows the dialog modally: mrOk after OK or Enter, mrCancel after Abbrechen, Esc or the
    // close box.
    int showModal();
    // Selection index of cbDigits: 0 = hundredths, 1 = tenths, 2 = whole seconds.
    int digitsIndex() const;

    // PortChoiceView: cbPort holds "Keine" as item 0 from the start.
    void addPortItem(const std::string& text) override;
    int portItemCount() const override;
    std::string portItemText(int index) const override;
    int portIndex() const override;
    void setPortIndex(int index) override;
    void setAlgEnabled(bool enabled) override;
    int algIndex() const override;
    void setAlgIndex(int index) override;

    // Handlers; the lists call them when the operator chooses an entry.
    void FormShow();
    void cbDigitsChange();
    void cbPortChange();

    QLabel* Label2 = nullptr;
    QComboBox* cbDigits = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbPort = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* cbAlg = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    // Esc and the close box count as Abbrechen.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(int)> preview_;
    std::function<int()> alg_;
};
