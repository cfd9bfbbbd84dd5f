#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// The address of the live results as a QR code, big enough for a phone a couple of metres away,
// with the address written beneath it. With several addresses (several networks) a list above
// chooses the one shown. Not modal: the race goes on behind it.
class LiveQrDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumCodeSide = 300;

    explicit LiveQrDialog(QWidget* parent = nullptr);

    // Offers urls and shows the first; the list above shows only with more than one.
    void setUrls(const QStringList& urls);
    QStringList urls() const { return urls_; }
    // The address shown now; empty without any.
    QString shownUrl() const;

    QComboBox* addressBox = nullptr;
    QLabel* codeLabel = nullptr;
    QLabel* urlLabel = nullptr;
    QPushButton* closeButton = nullptr;

private:
    void showUrl(int index);

    QStringList urls_;
};
