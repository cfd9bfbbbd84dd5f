/*
 * Shows one of several addresses as text and as a QR code. setUrls stores the list, fills the
 * combo box and shows the first entry; later choices reach showUrl through the combo box's signal.
 * showUrl looks the address up in urls_ by index, so the combo box and urls_ must keep the same
 * order.
 */
#include "gui/dialogs/LiveQrDialog.h"

#include "gui/widgets/QrCodeImage.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

LiveQrDialog::LiveQrDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("liveQrDialog"));
    setWindowTitle(QStringLiteral("Live-Ergebnisse"));

    addressBox = new QComboBox(this);
    addressBox->setObjectName(QStringLiteral("addressBox"));
    addressBox->hide();
    codeLabel = new QLabel(this);
    codeLabel->setObjectName(QStringLiteral("codeLabel"));
    codeLabel->setAlignment(Qt::AlignCenter);
    codeLabel->setMinimumSize(kMinimumCodeSide, kMinimumCodeSide);
    urlLabel = new QLabel(this);
    urlLabel->setObjectName(QStringLiteral("urlLabel"));
    urlLabel->setAlignment(Qt::AlignCenter);
    urlLabel->setTextFormat(Qt::PlainText);
    urlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont big = urlLabel->font();
    big.setPixelSize(18);
    big.setBold(true);
    urlLabel->setFont(big);
    closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    // The dialog follows its layout's size hint, so it resizes itself when the list appears or the
    // address gets longer, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(addressBox);
    layout->addWidget(codeLabel);
    layout->addWidget(urlLabel);
    layout->addWidget(closeButton, 0, Qt::AlignHCenter);

    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(addressBox, &QComboBox::currentIndexChanged, this, &LiveQrDialog::showUrl);
}

void LiveQrDialog::setUrls(const QStringList& urls) {
    urls_ = urls;
    {
        // Filling the list must not show each entry on the way.
        const QSignalBlocker quiet(addressBox);
        addressBox->clear();
        addressBox->addItems(urls);
        addressBox->setCurrentIndex(urls.isEmpty() ? -1 : 0);
    }
    addressBox->setVisible(urls.size() > 1);
    // Called by hand because the blocked signal did not do it. For an empty list the index is -1,
    // which clears the text and the code.
    showUrl(addressBox->currentIndex());
}

QString LiveQrDialog::shownUrl() const {
    return urlLabel->text();
}

void LiveQrDialog::showUrl(int index) {
    const QString url = index >= 0 && index < urls_.size() ? urls_[index] : QString();
    urlLabel->setText(url);
    const QImage code = url.isEmpty() ? QImage() : qrCodeImage(url, kMinimumCodeSide);
    // A null image means either no address or a failed encoding; only the latter gets a message.
    // The address stays readable beneath it. A QLabel holds either a pixmap or text, so setting
    // one replaces the other.
    if (code.isNull()) {
        codeLabel->setPixmap(QPixmap());
        codeLabel->setText(
            url.isEmpty() ? QString() : QStringLiteral("Der QR-Code kann nicht erzeugt werden."));
        return;
    }
    codeLabel->setPixmap(QPixmap::fromImage(code));
}
