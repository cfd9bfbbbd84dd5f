/*
 * Checks the small round light and the view that drives a pair of them. The light is tested by the
 * pixels it paints and the clicks it signals, the view by the visibility, cursor, kind and tooltip
 * it gives the start and the stop light.
 */
#include "gui/widgets/Led.h"
#include "gui/LedBarrierView.h"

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

TEST(LedBarrierView, ShowsHidesAndColoursTheRightLed) {
    QWidget window;
    auto* start = new Led(&window);
    auto* stop = new Led(&window);
    // isVisible() is true just for a widget whose window is shown as well, so the checks below
    // need this.
    window.show();
    LedBarrierView view(*start, *stop);

    view.setLedsShown(false);
    EXPECT_TRUE(start->isHidden());
    EXPECT_TRUE(stop->isHidden());
    EXPECT_EQ(start->cursor().shape(), Qt::ArrowCursor);

    view.setLedsShown(true);
    EXPECT_TRUE(start->isVisible());
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(start->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(stop->cursor().shape(), Qt::PointingHandCursor);

    view.setLedKind(BarrierLed::Start, LedKind::Green);
    view.setLedKind(BarrierLed::Stop, LedKind::Red);
    EXPECT_EQ(start->kind(), LedKind::Green);
    EXPECT_EQ(stop->kind(), LedKind::Red);
    // The lights had different kinds until now. Changing one and checking both shows that the view
    // neither swaps them nor sets them together.
    view.setLedKind(BarrierLed::Stop, LedKind::Green);
    EXPECT_EQ(start->kind(), LedKind::Green);
    EXPECT_EQ(stop->kind(), LedKind::Green);
}

TEST(LedBarrierView, PortNoteIsTheTooltipOfBothLeds) {
    Led start;
    Led stop;
    LedBarrierView view(start, stop);
    view.setPortNote("Lichtschranke an COM5: Zeitstempel mit normaler Priorität");
    EXPECT_EQ(start.toolTip(),
              QStringLiteral("Lichtschranke an COM5: Zeitstempel mit normaler Priorität"));
    EXPECT_EQ(stop.toolTip(), start.toolTip());
}
