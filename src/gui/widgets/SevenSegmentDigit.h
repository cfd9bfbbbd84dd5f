#pragma once

#include "base/Color.h"

#include <QColor>
#include <QPolygon>
#include <QWidget>

#include <array>
#include <cstdint>

class QPainter;

// A seven-segment digit cell. It repaints only when its value or a colour really changes, so
// each clock tick redraws just the digits that move. A repaint copies a picture of the cell
// drawn once per value, size and colours: filling the eight polygons anew on every tick cost
// most of the clock's CPU.
class SevenSegmentDigit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Value READ value WRITE setValue)
    Q_PROPERTY(int Thickness READ thickness WRITE setThickness)
    Q_PROPERTY(int Separation READ separation WRITE setSeparation)

public:
    static constexpr int kSegmentCount = 8; // seven segments and the corner mark

    explicit SevenSegmentDigit(QWidget* parent = nullptr);

    int value() const { return value_; }
    // Values outside 0..9 show 0.
    void setValue(int value);
    Color colorOn() const { return colorOn_; }
    void setColorOn(Color color);
    Color colorOff() const { return colorOff_; }
    void setColorOff(Color color);
    // Background of the cell.
    Color color() const { return color_; }
    void setColor(Color color);
    int thickness() const { return thickness_; }
    void setThickness(int t);
    int separation() const { return separation_; }
    void setSeparation(int s);

    // Bit i lights polygon i: 0 top, 1 middle, 2 bottom, 3 upper left, 4 upper right,
    // 5 lower left, 6 lower right, 7 corner mark (never lit).
    static std::uint8_t segmentPattern(int value);
    // The eight polygons of a cell of the given size, indexed like the pattern bits.
    static std::array<QPolygon, kSegmentCount> segmentPolygons(int width, int height, int thickness,
                                                               int separation);

    // Draws a whole cell of the given size at the painter's origin: the background, then the
    // eight polygons, outlined in the background colour.
    static void drawFace(QPainter& painter, QSize size, int thickness, int separation, int value,
                         const QColor& on, const QColor& off, const QColor& background);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 0;
    Color colorOn_ = Colors::Lime;
    Color colorOff_ = Colors::Black;
    Color color_ = Colors::Black;
    int thickness_ = 5;
    int separation_ = 1;
};
