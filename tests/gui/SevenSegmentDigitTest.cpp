#include "gui/widgets/SevenSegmentDigit.h"
#include "gui/widgets/QtColor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

void flushPaints() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

std::vector<QPoint> points(const QPolygon& polygon) {
    return std::vector<QPoint>(polygon.begin(), polygon.end());
}

// A cell as its drawing rule says, drawn straight onto an image of the given scale: the
// background, then every polygon filled with its colour and outlined in the background colour.
QImage drawnCell(QSize size, int thickness, int separation, int value, const QColor& on,
                 const QColor& off, const QColor& background, qreal scale = 1) {
    QImage image(size * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size), background);
    painter.setPen(background);
    const auto polygons =
        SevenSegmentDigit::segmentPolygons(size.width(), size.height(), thickness, separation);
    for (int i = 0; i < SevenSegmentDigit::kSegmentCount; ++i) {
        painter.setBrush((SevenSegmentDigit::segmentPattern(value) >> i) & 1 ? on : off);
        painter.drawPolygon(polygons[i]);
    }
    return image;
}

QImage drawnCell(const SevenSegmentDigit& d, qreal scale = 1) {
    return drawnCell(d.size(), d.thickness(), d.separation(), d.value(), toQColor(d.colorOn()),
                     toQColor(d.colorOff()), toQColor(d.color()), scale);
}

// What the widget paints when rendered onto an image of the given scale.
QImage renderedCell(SevenSegmentDigit& d, qreal scale) {
    QImage image(d.size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    d.render(&image);
    return image;
}

// What the screen holds of a shown top-level cell: only what was really repainted.
QImage shownCell(SevenSegmentDigit& d) {
    return d.screen()->grabWindow(d.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The first pixel where two pictures differ, for the failure message.
std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "first difference at " + std::to_string(x) + "," + std::to_string(y);
    return "equal";
}
} // namespace

// A 45 x 89 cell with thickness 5 and separation 1: W = 44, H = 88, H/2 = 44.
TEST(SevenSegmentDigit, SegmentPolygonsOfTheClockCell) {
    const auto polygons = SevenSegmentDigit::segmentPolygons(45, 89, 5, 1);
    const std::vector<std::vector<QPoint>> expected = {
        // top, middle, bottom
        {{6, 5}, {11, 0}, {33, 0}, {38, 5}, {33, 10}, {11, 10}},
        {{6, 44}, {11, 39}, {33, 39}, {38, 44}, {33, 49}, {11, 49}},
        {{6, 83}, {11, 78}, {33, 78}, {38, 83}, {33, 88}, {11, 88}},
        // upper left, upper right, lower left, lower right
        {{0, 11}, {5, 6}, {10, 11}, {10, 38}, {5, 43}, {0, 38}},
        {{34, 11}, {39, 6}, {44, 11}, {44, 38}, {39, 43}, {34, 38}},
        {{0, 50}, {5, 45}, {10, 50}, {10, 77}, {5, 82}, {0, 77}},
        {{34, 50}, {39, 45}, {44, 50}, {44, 77}, {39, 82}, {34, 77}},
        // corner mark
        {{44, 88}, {35, 88}, {44, 79}},
    };
    for (int i = 0; i < SevenSegmentDigit::kSegmentCount; ++i)
        EXPECT_EQ(points(polygons[i]), expected[i]) << "polygon " << i;
}

// H/2 truncates for an odd H.
TEST(SevenSegmentDigit, SegmentPolygonsTruncateHalfHeight) {
    const auto polygons =
        SevenSegmentDigit::segmentPolygons(30, 60, 3, 2); // W = 29, H = 59, H/2 = 29
    EXPECT_EQ(points(polygons[1]),
              (std::vector<QPoint>{{5, 29}, {8, 26}, {21, 26}, {24, 29}, {21, 32}, {8, 32}}));
    EXPECT_EQ(points(polygons[6]),
              (std::vector<QPoint>{{23, 34}, {26, 31}, {29, 34}, {29, 50}, {26, 53}, {23, 50}}));
}

TEST(SevenSegmentDigit, SegmentPatterns) {
    const std::uint8_t expected[10] = {0x7D, 0x50, 0x37, 0x57, 0x5A, 0x4F, 0x6F, 0x51, 0x7F, 0x5F};
    for (int v = 0; v < 10; ++v) {
        EXPECT_EQ(SevenSegmentDigit::segmentPattern(v), expected[v]) << v;
        EXPECT_EQ(SevenSegmentDigit::segmentPattern(v) & 0x80, 0) << "corner mark lit for " << v;
    }
    EXPECT_EQ(SevenSegmentDigit::segmentPattern(10), 0x7D);
    EXPECT_EQ(SevenSegmentDigit::segmentPattern(-1), 0x7D);
}

TEST(SevenSegmentDigit, ValuesOutsideZeroToNineShowZero) {
    SevenSegmentDigit digit;
    digit.setValue(7);
    digit.setValue(-3);
    EXPECT_EQ(digit.value(), 0);
    digit.setValue(7);
    digit.setValue(10);
    EXPECT_EQ(digit.value(), 0);
    EXPECT_EQ(digit.property("Value").toInt(), 0);
}

// The cell is filled with Color; lit segments take ColorOn, unlit ones and the corner mark
// ColorOff.
TEST(SevenSegmentDigit, DrawsSegmentsInTheirColours) {
    const Color on = 0x00FF00, off = 0x0000FF, background = 0xFF0000;
    SevenSegmentDigit digit;
    digit.resize(45, 89);
    digit.setColorOn(on);
    digit.setColorOff(off);
    digit.setColor(background);

    struct Probe {
        int value;
        QPoint where;
        Color expected;
    };
    const Probe probes[] = {
        {1, {0, 0}, background},  // outside every polygon
        {1, {22, 5}, off},        // top
        {1, {39, 25}, on},        // upper right
        {1, {39, 65}, on},        // lower right
        {1, {5, 25}, off},        // upper left
        {7, {22, 5}, on},         // top
        {7, {22, 44}, off},       // middle
        {8, {22, 44}, on},        // middle
        {8, {22, 83}, on},        // bottom
        {8, {5, 65}, on},         // lower left
        {8, {42, 86}, off},       // corner mark is never lit
        {0, {22, 44}, off},       // middle of 0
        {0, {44, 0}, background}, // top right corner of the cell
    };
    for (const Probe& p : probes) {
        digit.setValue(p.value);
        const QImage image = digit.grab().toImage();
        EXPECT_EQ(image.pixelColor(p.where), toQColor(p.expected))
            << "value " << p.value << " at " << p.where.x() << "," << p.where.y();
    }
}

TEST(SevenSegmentDigit, RepaintsOnlyWhenValueOrColourChanges) {
    SevenSegmentDigit digit;
    digit.resize(45, 89);
    digit.setValue(3);
    digit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&digit));
    PaintCounter counter;
    digit.installEventFilter(&counter);
    flushPaints();

    struct Step {
        const char* what;
        std::function<void()> change;
        bool repaints;
    };
    const Step steps[] = {
        {"same value", [&] { digit.setValue(3); }, false},
        {"new value", [&] { digit.setValue(4); }, true},
        {"out of range while showing 0", [&] { digit.setValue(0), digit.setValue(12); }, true},
        {"out of range again", [&] { digit.setValue(-5); }, false},
        {"same ColorOn", [&] { digit.setColorOn(digit.colorOn()); }, false},
        {"new ColorOn", [&] { digit.setColorOn(0x123456); }, true},
        {"same ColorOff", [&] { digit.setColorOff(digit.colorOff()); }, false},
        {"new ColorOff", [&] { digit.setColorOff(0x654321); }, true},
        {"same Color", [&] { digit.setColor(digit.color()); }, false},
        {"new Color", [&] { digit.setColor(0x111111); }, true},
    };
    for (const Step& s : steps) {
        flushPaints();
        counter.count = 0;
        s.change();
        flushPaints();
        if (s.repaints)
            EXPECT_GT(counter.count, 0) << s.what;
        else
            EXPECT_EQ(counter.count, 0) << s.what;
    }
}

// A repaint copies a face drawn earlier; it must be the very picture the drawing rule gives, for
// every value, colours, cell size and whole-number screen scale (and a fractional scale, where
// the cell is drawn as before).
TEST(SevenSegmentDigit, CopiedFaceEqualsTheDrawnCell) {
    struct Look {
        Color on, off, background;
    };
    const Look looks[] = {
        {Colors::Lime, Colors::Black, Colors::Black},
        {0x00FFFF, 0x404040, 0x101010},
        {0x0000FF, 0xFF0000, 0x00FF00},
    };
    struct Cell {
        QSize size;
        int thickness, separation;
    };
    const Cell cells[] = {
        {{45, 89}, 5, 1},
        {{30, 60}, 3, 2},
        {{200, 400}, 12, 2}, // too large to keep: drawn each time
    };
    SevenSegmentDigit digit;
    for (const Cell& cell : cells)
        for (const Look& look : looks)
            for (qreal scale : {1.0, 2.0, 1.5})
                for (int value = 0; value < 10; ++value) {
                    digit.resize(cell.size);
                    digit.setThickness(cell.thickness);
                    digit.setSeparation(cell.separation);
                    digit.setColorOn(look.on);
                    digit.setColorOff(look.off);
                    digit.setColor(look.background);
                    digit.setValue(value);
                    const QImage expected = drawnCell(digit, scale);
                    const QImage painted = renderedCell(digit, scale);
                    EXPECT_TRUE(painted == expected)
                        << "value " << value << ", cell " << cell.size.width() << "x"
                        << cell.size.height() << ", scale " << scale << ", colour on " << std::hex
                        << look.on << ": " << firstDifference(painted, expected);
                }
}

// A shown cell: after every change the screen holds exactly the cell drawn anew. A change that
// is not repainted, or a face copied for the wrong value, size or colours, shows here.
TEST(SevenSegmentDigit, ScreenFollowsEveryChange) {
    SevenSegmentDigit digit;
    digit.resize(45, 89);
    digit.setThickness(5);
    digit.setSeparation(1);
    digit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&digit));

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"value 1", [&] { digit.setValue(1); }},
        {"value 2", [&] { digit.setValue(2); }},
        {"value 8", [&] { digit.setValue(8); }},
        {"back to 1, a face seen before", [&] { digit.setValue(1); }},
        {"ColorOn", [&] { digit.setColorOn(0x00FFFF); }},
        {"ColorOff", [&] { digit.setColorOff(0x404040); }},
        {"Color", [&] { digit.setColor(0x202020); }},
        {"back to the first ColorOn", [&] { digit.setColorOn(Colors::Lime); }},
        {"thickness", [&] { digit.setThickness(3); }},
        {"separation", [&] { digit.setSeparation(2); }},
        {"size", [&] { digit.resize(30, 60); }},
        {"value 7 in the new size", [&] { digit.setValue(7); }},
    };
    for (const Step& s : steps) {
        s.change();
        flushPaints();
        const QImage shown = shownCell(digit);
        const QImage expected = drawnCell(digit);
        EXPECT_TRUE(shown == expected) << s.what << ": " << firstDifference(shown, expected);
    }
}

// Two cells that differ only in their colours each show their own.
TEST(SevenSegmentDigit, CellsOfEqualValueKeepTheirOwnColours) {
    QWidget window;
    window.resize(100, 89);
    SevenSegmentDigit bright(&window);
    SevenSegmentDigit dim(&window);
    bright.setGeometry(0, 0, 45, 89);
    dim.setGeometry(50, 0, 45, 89);
    bright.setColorOn(0x00FFFF);
    dim.setColorOn(0x404040);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int value : {3, 4, 3}) {
        bright.setValue(value);
        dim.setValue(value);
        flushPaints();
        const QImage screen = window.screen()
                                  ->grabWindow(window.winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        for (SevenSegmentDigit* d : {&bright, &dim}) {
            const QImage shown = screen.copy(d->geometry());
            const QImage expected = drawnCell(*d);
            EXPECT_TRUE(shown == expected)
                << "value " << value << ", colour on " << std::hex << d->colorOn() << ": "
                << firstDifference(shown, expected);
        }
    }
}

// A system colour is the palette's: a changed palette gives the cell its new colour, not a face
// drawn with the old one.
TEST(SevenSegmentDigit, SystemColourFollowsThePalette) {
    const QPalette original = QApplication::palette();
    SevenSegmentDigit digit;
    digit.resize(45, 89);
    digit.setColor(Colors::ButtonFace);
    digit.setColorOff(Colors::ButtonFace);
    digit.setValue(4);
    digit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&digit));
    flushPaints();
    for (const QColor& face : {QColor(10, 20, 30), QColor(200, 100, 50)}) {
        QPalette p = original;
        p.setColor(QPalette::Button, face);
        QApplication::setPalette(p);
        flushPaints();
        const QImage shown = shownCell(digit);
        EXPECT_EQ(shown.pixelColor(0, 0), face);
        EXPECT_TRUE(shown == drawnCell(digit)) << firstDifference(shown, drawnCell(digit));
    }
    QApplication::setPalette(original);
}

TEST(QtColor, WindowsColourValues) {
    EXPECT_EQ(toQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(toQColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(toQColor(0x00FFFF), QColor(255, 255, 0));
    EXPECT_EQ(toQColor(0x404040), QColor(64, 64, 64));
    EXPECT_EQ(toQColor(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(toQColor(Colors::ButtonFace), QGuiApplication::palette().color(QPalette::Button));
    EXPECT_EQ(toQColor(Colors::ButtonShadow), QGuiApplication::palette().color(QPalette::Dark));
}
