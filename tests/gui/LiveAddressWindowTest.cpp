/*
 * Checks the line in the main window that names the addresses of the live results, and the QR
 * dialog it opens. Each test hands address lists to showLiveAddresses() directly, so no server has
 * to run. From there the list goes two ways: to the label, with its text, tooltip and place in the
 * top bar, and to the dialog, which follows later changes while it is open.
 */
#include "gui/RaceWindow.h"
#include "gui/dialogs/LiveQrDialog.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Fifteen characters, the most a dotted IPv4 address takes, with 65535, the highest port number.
const QString kLongest = QStringLiteral("http://192.168.100.105:65535/");
const QString kOther = QStringLiteral("http://10.0.0.17:65535/");

class LiveAddressLine : public WindowFixture {
protected:
    LiveAddressLine() : WindowFixture(10000) {}
    void SetUp() override {
        WindowFixture::SetUp();
        startSession(services("/opt/timing/T.exe"));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        // The dialog is a child of the window from the start and is found by its object name, so
        // renaming the object breaks the fixture here.
        qr = form->findChild<LiveQrDialog*>(QStringLiteral("liveQrDialog"));
        ASSERT_NE(qr, nullptr);
    }
    void click() { QTest::mouseClick(ui->liveAddressLabel, Qt::LeftButton); }

    LiveQrDialog* qr = nullptr;
};
} // namespace

TEST_F(LiveAddressLine, ShownWhileServedWithTheFirstAddressAndAllInTheTooltip) {
    EXPECT_FALSE(ui->liveAddressLabel->isVisible()) << "nothing served at the start";
    struct Case {
        QStringList urls;
        bool shown;
        QString text;
        QString tooltip;
    };
    // The cases run in order on one window, so the line also has to vanish after three addresses
    // and come back for the next one. The "+2" counts the addresses beyond the first: three are
    // served, one is written out.
    const Case cases[] = {
        {{kLongest}, true, QStringLiteral("Live: ") + kLongest, kLongest},
        {{kLongest, kOther, QStringLiteral("http://172.16.0.1:65535/")},
         true,
         QStringLiteral("Live: ") + kLongest + QStringLiteral(" +2"),
         kLongest + QLatin1Char('\n') + kOther + QStringLiteral("\nhttp://172.16.0.1:65535/")},
        {{}, false, {}, {}},
        {{kOther}, true, QStringLiteral("Live: ") + kOther, kOther},
    };
    // At the window's smallest the longest addresses are still whole.
    ASSERT_EQ(form->width(), RaceWindow::kMinClientWidth);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urls.join(QLatin1Char(' ')).toStdString());
        form->showLiveAddresses(c.urls);
        EXPECT_EQ(ui->liveAddressLabel->isVisible(), c.shown);
        // A hidden line has no text, tooltip or cursor worth checking.
        if (!c.shown)
            continue;
        EXPECT_EQ(ui->liveAddressLabel->text(), c.text);
        EXPECT_EQ(ui->liveAddressLabel->toolTip(), c.tooltip);
        EXPECT_EQ(ui->liveAddressLabel->cursor().shape(), Qt::PointingHandCursor);
    }
}

// In the top bar's gap between the logo and the date, which grows with the window; a line too
// long for the gap is cut, not run under the date.
TEST_F(LiveAddressLine, SitsBetweenTheLogoAndTheDate) {
    // The right edge of the logo part: the furthest right of the bar's labels, leaving out the
    // date and the line itself.
    int logoRight = 0;
    for (QLabel* l : ui->topBar->findChildren<QLabel*>())
        if (l != ui->liveAddressLabel && l != ui->dateLabel)
            logoRight = std::max(logoRight, l->geometry().right());
    // An address of 90 characters, too long for the gap at the smallest width but not at 1200.
    const QString many = QStringLiteral("http://192.168.100.105:65535/?") + QString(60, 'x');
    form->showLiveAddresses({many});
    struct Case {
        int width;
        bool whole;
    };
    // The smallest width comes twice, so the text has to be cut again when the window shrinks
    // after it was shown whole.
    for (const Case c : {Case{RaceWindow::kMinClientWidth, false}, Case{1200, true},
                         Case{RaceWindow::kMinClientWidth, false}}) {
        SCOPED_TRACE(c.width);
        form->resize(c.width, form->height());
        const QRect line = ui->liveAddressLabel->geometry();
        EXPECT_EQ(ui->liveAddressLabel->parentWidget(), ui->topBar);
        EXPECT_GT(line.left(), logoRight);
        EXPECT_LT(line.right(), ui->dateLabel->x());
        EXPECT_GE(line.top(), 0);
        EXPECT_LE(line.bottom(), ui->topBar->height() - 1);
        const QString shown = ui->liveAddressLabel->text();
        // The text itself must fit the label: a full text merely clipped by the widget would fail
        // here. Its beginning is kept, so the address stays recognisable.
        EXPECT_LE(ui->liveAddressLabel->fontMetrics().horizontalAdvance(shown), line.width());
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Live: http://"))) << shown.toStdString();
        EXPECT_EQ(shown == QStringLiteral("Live: ") + many, c.whole);
    }
}

TEST_F(LiveAddressLine, AClickShowsTheQrCodeWhichFollowsTheAddresses) {
    form->showLiveAddresses({kLongest, kOther});
    EXPECT_FALSE(qr->isVisible());
    click();
    ASSERT_TRUE(qr->isVisible());
    EXPECT_EQ(qr->urls(), QStringList({kLongest, kOther}));
    EXPECT_EQ(qr->shownUrl(), kLongest);
    // Pictures of the line and the code for a look at them, when asked for.
    const QString shots = qEnvironmentVariable("RACETIMER_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        form->grab().save(shots + QStringLiteral("/live-line.png"));
        qr->grab().save(shots + QStringLiteral("/live-qr.png"));
    }

    // The addresses change while it shows (a network gone): it shows the new ones.
    form->showLiveAddresses({kOther});
    EXPECT_TRUE(qr->isVisible());
    EXPECT_EQ(qr->shownUrl(), kOther);

    // The race keys still work while it is in front.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == qr; }));
    const int rows = session->table().rowCount();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    // A start leaves one more row in the table, so the row count shows that F5 arrived.
    EXPECT_EQ(session->table().rowCount(), rows + 1) << "F5 started";
    EXPECT_TRUE(qr->isVisible());

    // The server stops: the line and the code go.
    form->showLiveAddresses({});
    EXPECT_FALSE(qr->isVisible());
    EXPECT_FALSE(ui->liveAddressLabel->isVisible());
}
