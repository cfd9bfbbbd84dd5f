/*
 * Paints one clock digit as seven bars and a corner triangle, lit or unlit by the bits of a
 * pattern. A setter stores a value that differs from the old one and asks for a repaint;
 * paintEvent then looks up the pattern and builds the polygons for the widget's current size. Bit
 * i of a pattern belongs to polygon i, so the pattern table and the list in segmentPolygons must
 * keep the same order.
 */
#include "gui/widgets/TDigit.h"

#include "display/ClockFace.h"
#include "gui/widgets/QtColor.h"

#include <QPainter>

namespace {
constexpr std::uint8_t Patterns[10] = {0x7D, 0x50, 0x37, 0x57, 0x5A, 0x4F, 0x6F, 0x51, 0x7F, 0x5F};

// A flat hexagon with its tips on the line y + t. With W = 40, y = 0, t = 3, s = 1 the tips lie at
// x = 4 and 36, the flat edges run from x = 7 to 33.
QPolygon horizontalSegment(int W, int y, int t, int s) {
    return QPolygon({QPoint(s + t, y + t), QPoint(s + 2 * t, y), QPoint(W - 2 * t - s, y),
                     QPoint(W - t - s, y + t), QPoint(W - 2 * t - s, y + 2 * t),
                     QPoint(s + 2 * t, y + 2 * t)});
}

QPolygon verticalSegment(int H, int x, int y, int t, int s) {
    const int half = H / 2;
    return QPolygon({QPoint(x, y + 2 * t + s), QPoint(x + t, y + t + s),
                     QPoint(x + 2 * t, y + 2 * t + s), QPoint(x + 2 * t, y + half - t - s),
                     QPoint(x + t, y + half - s), QPoint(x, y + half - t - s)});
}
} // namespace

TDigit::TDigit(QWidget* parent) : QWidget(parent) {
    // The cell paints every pixel itself, so nothing beneath needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(ClockFace::DigitWidth, ClockFace::DigitHeight);
}

void TDigit::setValue(int value) {
    // Reduced to the shown value before the comparison, so two inputs that look the same cause no
    // repaint.
    value = ClockFace::shownDigitValue(value);
    if (value == value_)
        return;
    value_ = value;
    update();
}

void TDigit::setColorOn(TColor color) {
    if (color == colorOn_)
        return;
    colorOn_ = color;
    update();
}

void TDigit::setColorOff(TColor color) {
    if (color == colorOff_)
        return;
    colorOff_ = color;
    update();
}

void TDigit::setColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

void TDigit::setThickness(int t) {
    if (t == thickness_)
        return;
    thickness_ = t;
    update();
}

void TDigit::setSeparation(int s) {
    if (s == separation_)
        return;
    separation_ = s;
    update();
}

std::uint8_t TDigit::segmentPattern(int value) {
    return Patterns[ClockFace::shownDigitValue(value)];
}

std::array<QPolygon, TDigit::SegmentCount> TDigit::segmentPolygons(int width, int height, int t,
                                                                   int s) {
    const int W = width - 1;
    const int H = height - 1;
    const int half = H / 2;
    // Upper and lower bars leave a gap of 2 * s at the middle: with H = 60, t = 3, s = 1 the upper
    // ones end at y = 29 and the lower ones begin at y = 31.
    return {
        horizontalSegment(W, 0, t, s),
        horizontalSegment(W, half - t, t, s),
        horizontalSegment(W, H - 2 * t, t, s),
        verticalSegment(H, 0, 0, t, s),
        verticalSegment(H, W - 2 * t, 0, t, s),
        verticalSegment(H, 0, half - t, t, s),
        verticalSegment(H, W - 2 * t, half - t, t, s),
        QPolygon({QPoint(W, H), QPoint(W - 2 * t + s, H), QPoint(W, H - 2 * t + s)}),
    };
}

QSize TDigit::sizeHint() const {
    return QSize(ClockFace::DigitWidth, ClockFace::DigitHeight);
}

void TDigit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = ToQColor(color_);
    const QColor on = ToQColor(colorOn_);
    const QColor off = ToQColor(colorOff_);
    painter.fillRect(rect(), background);
    // The outline in the background colour keeps neighbouring segments apart.
    painter.setPen(background);
    const std::uint8_t pattern = segmentPattern(value_);
    const auto polygons = segmentPolygons(width(), height(), thickness_, separation_);
    for (int i = 0; i < SegmentCount; ++i) {
        painter.setBrush((pattern >> i) & 1 ? on : off);
        painter.drawPolygon(polygons[i]);
    }
}
