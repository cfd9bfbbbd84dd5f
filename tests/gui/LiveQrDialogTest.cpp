/*
 * Tests the dialog that shows a live address as a QR code with the address as text beneath.
 * Addresses go in through setUrls(); the tests then read back the picture, the label, the list and
 * shownUrl(), which have to agree on one address. The codes are compared as pictures and not
 * decoded.
 */
#include "gui/dialogs/LiveQrDialog.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const QString kFirst = QStringLiteral("http://192.168.1.5:8765/");
const QString kSecond = QStringLiteral("http://10.0.0.17:8765/");

// The picture as painted on the label, or a null image when the label holds none, which the tests
// use to tell the two apart.
QImage shownCode(const LiveQrDialog& dlg) {
    return dlg.codeLabel->pixmap().toImage();
}

class liveQrDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The address is set before the dialog is shown. Every test gets a dialog of its own,
        // already open with this one address.
        dlg.setUrls({kFirst});
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    LiveQrDialog dlg;
};
} // namespace

TEST_F(liveQrDialog, OneAddressAsABigCodeWithTheAddressBeneath) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Live-Ergebnisse"));
    EXPECT_FALSE(dlg.isModal()) << "the race goes on behind it";
    EXPECT_FALSE(dlg.addressBox->isVisible()) << "nothing to choose";
    EXPECT_EQ(dlg.urlLabel->text(), kFirst);
    EXPECT_EQ(dlg.shownUrl(), kFirst);
    const QImage code = shownCode(dlg);
    ASSERT_FALSE(code.isNull());
    EXPECT_GE(code.width(), 300);
    EXPECT_EQ(code.width(), code.height());
    EXPECT_GE(dlg.codeLabel->width(), code.width()) << "shown whole, not squeezed";
    EXPECT_GE(dlg.codeLabel->height(), code.height());
    EXPECT_GT(dlg.urlLabel->y(), dlg.codeLabel->geometry().bottom()) << "the address beneath";
    EXPECT_EQ(dlg.closeButton->text(), QStringLiteral("Schließen"));
}

TEST_F(liveQrDialog, SeveralAddressesChosenInTheList) {
    const QImage firstCode = shownCode(dlg);
    dlg.setUrls({kFirst, kSecond});
    ASSERT_TRUE(dlg.addressBox->isVisible());
    ASSERT_EQ(dlg.addressBox->count(), 2);
    EXPECT_EQ(dlg.addressBox->itemText(1), kSecond);
    EXPECT_EQ(dlg.shownUrl(), kFirst) << "the first shown";
    // A longer list must not change the choice: the picture is the same, pixel by pixel, until the
    // operator picks another entry.
    EXPECT_EQ(shownCode(dlg), firstCode);

    dlg.addressBox->setCurrentIndex(1);
    EXPECT_EQ(dlg.shownUrl(), kSecond);
    EXPECT_NE(shownCode(dlg), firstCode) << "the code follows the address";

    // The chosen address is now the sole one: the list goes, but the choice stays.
    dlg.setUrls({kSecond});
    EXPECT_FALSE(dlg.addressBox->isVisible());
    EXPECT_EQ(dlg.shownUrl(), kSecond);
}

TEST_F(liveQrDialog, AnAddressWithoutCodeIsSaid) {
    // 3007 characters, more than the 2953 bytes the largest QR code can hold.
    const QString tooLong = QStringLiteral("http://") + QString(3000, QLatin1Char('a'));
    dlg.setUrls({tooLong});
    EXPECT_TRUE(dlg.codeLabel->pixmap().isNull());
    EXPECT_EQ(dlg.codeLabel->text(), QStringLiteral("Der QR-Code kann nicht erzeugt werden."));
    EXPECT_EQ(dlg.shownUrl(), tooLong);

    dlg.setUrls({kFirst});
    EXPECT_FALSE(shownCode(dlg).isNull()) << "a code again for the next address";
}

TEST_F(liveQrDialog, ClosedByEscAndByItsButton) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing and get
        // the dialog as an argument.
        void (*close)(LiveQrDialog&);
    };
    const Case cases[] = {
        {"Esc", [](LiveQrDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Schließen", [](LiveQrDialog& d) { d.closeButton->click(); }},
        {"Enter", [](LiveQrDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing hides the dialog without destroying it, so one and the same dialog is shown
        // again for each way of closing it.
        dlg.show();
        ASSERT_TRUE(dlg.isVisible());
        c.close(dlg);
        EXPECT_FALSE(dlg.isVisible());
    }
}
