#include "gui/widgets/Led.h"
#include "gui/LedBarrierView.h"
#include "support/BarrierRig.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// Renders the widget and reads its middle pixel, which for a light of 16 by 16 is (8, 8), well
// inside the circle.
QColor centre(Led& led) {
    const QImage image = led.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}
} // namespace

TEST(Led, RoundSixteenPixelLightInItsKindsColour) {
    Led led;
    EXPECT_EQ(led.size(), QSize(16, 16));
    // Equal limits fix the size, so a layout cannot stretch the light.
    EXPECT_EQ(led.minimumSize(), led.maximumSize());
    EXPECT_EQ(led.cursor().shape(), Qt::PointingHandCursor);

    led.setKind(LedKind::Green);
    EXPECT_EQ(centre(led), Led::litColor(LedKind::Green));
    led.setKind(LedKind::Red);
    EXPECT_EQ(centre(led), Led::litColor(LedKind::Red));
    // Without this the two colour checks above would also pass if both kinds were painted alike.
    EXPECT_NE(Led::litColor(LedKind::Red), Led::litColor(LedKind::Green));

    // Round: the corners stay unpainted.
    const QImage image = led.grab().toImage();
    EXPECT_NE(image.pixelColor(0, 0), Led::litColor(LedKind::Red));
    EXPECT_NE(image.pixelColor(15, 15), Led::litColor(LedKind::Red));
}

TEST(Led, ClickedOnlyByALeftClickOnIt) {
    QWidget window;
    window.resize(100, 100);
    auto* led = new Led(&window);
    led->move(10, 10);
    window.show();
    QSignalSpy clicked(led, &Led::clicked);

    QTest::mouseClick(led, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(led, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 1);
    // Pressed on the LED, released beside it.
    QTest::mousePress(led, Qt::LeftButton, {}, QPoint(8, 8));
    // The point (40, 40) lies outside the 16 by 16 light, but QTest still hands the release to it,
    // so the light itself has to tell that this is no click.
    QTest::mouseRelease(led, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(clicked.count(), 1);
}

// The window's LEDs as the barrier has them: read when the view begins to follow, then on every
// change the barrier announces (its port's open and close are called as the port signals them).
TEST(LedBarrierView, ShowsHidesAndColoursTheRightLed) {
    QWidget window;
    auto* start = new Led(&window);
    auto* stop = new Led(&window);
    // Shown and coloured against the barrier's start-up state, so that a missing reading shows.
    start->setKind(LedKind::Red);
    stop->setKind(LedKind::Green);
    window.show();
    BarrierRig rig;
    rig.setPort(5);
    LedBarrierView view(*start, *stop);
    view.follow(rig.barrier);
    EXPECT_TRUE(start->isHidden());
    EXPECT_TRUE(stop->isHidden());
    EXPECT_EQ(start->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(stop->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(start->kind(), LedKind::Green);
    EXPECT_EQ(stop->kind(), LedKind::Red);

    rig.barrier.portOpened();
    EXPECT_TRUE(start->isVisible());
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(start->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(stop->cursor().shape(), Qt::PointingHandCursor);

    rig.barrier.toggleStopLed();
    EXPECT_EQ(start->kind(), LedKind::Green);
    EXPECT_EQ(stop->kind(), LedKind::Green);
    rig.barrier.toggleStartLed();
    EXPECT_EQ(start->kind(), LedKind::Red);
    EXPECT_EQ(stop->kind(), LedKind::Green);

    rig.barrier.portClosed();
    EXPECT_TRUE(start->isHidden());
    EXPECT_TRUE(stop->isHidden());
    EXPECT_EQ(start->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(stop->kind(), LedKind::Green) << "a hidden LED keeps its kind";
}

TEST(LedBarrierView, PortNoteIsTheTooltipOfBothLeds) {
    BarrierRig rig;
    rig.setPort(5);
    Led start;
    Led stop;
    LedBarrierView view(start, stop);
    view.follow(rig.barrier);
    EXPECT_EQ(start.toolTip(), QString());
    // The port's thread has not answered its real-time request yet.
    rig.barrier.portOpened();
    const QString note = QString::fromUtf8(
        "Lichtschranke an COM5: Zeitstempel mit normaler Priorität (Echtzeit angefragt, Antwort "
        "steht aus)");
    EXPECT_EQ(start.toolTip(), note);
    EXPECT_EQ(stop.toolTip(), note);

    // A view that begins to follow later reads the note there is.
    Led laterStart;
    Led laterStop;
    LedBarrierView later(laterStart, laterStop);
    later.follow(rig.barrier);
    EXPECT_EQ(laterStart.toolTip(), note);
    EXPECT_EQ(laterStop.toolTip(), note);
}
