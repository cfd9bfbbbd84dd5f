#include "gui/widgets/SevenSegmentDigit.h"

#include "display/ClockFace.h"
#include "gui/widgets/ClockLayout.h"
#include "gui/widgets/QtColor.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <vector>

namespace {
constexpr std::uint8_t Patterns[10] = {0x7D, 0x50, 0x37, 0x57, 0x5A, 0x4F, 0x6F, 0x51, 0x7F, 0x5F};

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

// Everything that decides the pixels of a cell. Colours are taken as drawn, so a system colour
// follows a changed palette.
struct FaceKey {
    QSize size;
    int thickness = 0;
    int separation = 0;
    int value = 0;
    QRgb on = 0;
    QRgb off = 0;
    QRgb background = 0;
    int scale = 1; // device pixels per cell pixel

    bool operator==(const FaceKey&) const = default;
};

// The faces drawn so far, shared by all cells. The two clocks need about thirty (ten values in
// the dim colour and in each row's bright colour); more only when the colours change, so a full
// cache is simply emptied.
class FaceCache {
public:
    const QImage& face(const FaceKey& key) {
        for (const Entry& e : entries_)
            if (e.key == key)
                return e.image;
        if (entries_.size() >= kCapacity)
            entries_.clear();
        QImage image(key.size * key.scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(key.scale);
        {
            QPainter painter(&image);
            SevenSegmentDigit::drawFace(painter, key.size, key.thickness, key.separation, key.value,
                                        QColor::fromRgba(key.on), QColor::fromRgba(key.off),
                                        QColor::fromRgba(key.background));
        }
        entries_.push_back({key, std::move(image)});
        return entries_.back().image;
    }

private:
    static constexpr std::size_t kCapacity = 64;
    struct Entry {
        FaceKey key;
        QImage image;
    };
    std::vector<Entry> entries_;
};

FaceCache& faceCache() {
    static FaceCache cache;
    return cache;
}

// Faces up to this many device pixels are kept (a clock cell at scale 4 has 64,080); a larger cell
// is drawn each time rather than filling the memory with pictures of it.
constexpr qint64 kLargestFace = 65536;

// A copied face matches a drawn one pixel for pixel only where the painter maps cell pixels to
// whole device pixels: a whole-number scale and a whole-number offset. Returns that scale, or 0
// where the cell has to be drawn (a fractional screen scale, a scaled or turned rendering).
int wholePixelScale(const QTransform& t) {
    if (t.type() > QTransform::TxScale || t.m11() != t.m22())
        return 0;
    const qreal scale = t.m11();
    if (scale < 1 || scale > 8 || scale != std::floor(scale))
        return 0;
    if (t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return 0;
    return static_cast<int>(scale);
}
} // namespace

SevenSegmentDigit::SevenSegmentDigit(QWidget* parent) : QWidget(parent) {
    // The cell paints every pixel itself, so nothing beneath needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(ClockLayout::kDigitWidth, ClockLayout::kDigitHeight);
}

void SevenSegmentDigit::setValue(int value) {
    value = ClockFace::shownDigitValue(value);
    if (value == value_)
        return;
    value_ = value;
    update();
}

void SevenSegmentDigit::setColorOn(Color color) {
    if (color == colorOn_)
        return;
    colorOn_ = color;
    update();
}

void SevenSegmentDigit::setColorOff(Color color) {
    if (color == colorOff_)
        return;
    colorOff_ = color;
    update();
}

void SevenSegmentDigit::setColor(Color color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

void SevenSegmentDigit::setThickness(int t) {
    if (t == thickness_)
        return;
    thickness_ = t;
    update();
}

void SevenSegmentDigit::setSeparation(int s) {
    if (s == separation_)
        return;
    separation_ = s;
    update();
}

std::uint8_t SevenSegmentDigit::segmentPattern(int value) {
    return Patterns[ClockFace::shownDigitValue(value)];
}

std::array<QPolygon, SevenSegmentDigit::kSegmentCount>
SevenSegmentDigit::segmentPolygons(int width, int height, int t, int s) {
    const int W = width - 1;
    const int H = height - 1;
    const int half = H / 2;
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

QSize SevenSegmentDigit::sizeHint() const {
    return QSize(ClockLayout::kDigitWidth, ClockLayout::kDigitHeight);
}

void SevenSegmentDigit::drawFace(QPainter& painter, QSize size, int thickness, int separation,
                                 int value, const QColor& on, const QColor& off,
                                 const QColor& background) {
    painter.fillRect(QRect(QPoint(0, 0), size), background);
    painter.setPen(background);
    const std::uint8_t pattern = segmentPattern(value);
    const auto polygons = segmentPolygons(size.width(), size.height(), thickness, separation);
    for (int i = 0; i < kSegmentCount; ++i) {
        painter.setBrush((pattern >> i) & 1 ? on : off);
        painter.drawPolygon(polygons[i]);
    }
}

void SevenSegmentDigit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = toQColor(color_);
    const QColor on = toQColor(colorOn_);
    const QColor off = toQColor(colorOff_);
    const int scale = wholePixelScale(painter.deviceTransform());
    // A see-through colour blends with what lies beneath, which a copied face cannot know.
    const bool opaque = background.alpha() == 255 && on.alpha() == 255 && off.alpha() == 255;
    const qint64 devicePixels = qint64(width()) * height() * scale * scale;
    if (scale == 0 || !opaque || size().isEmpty() || devicePixels > kLargestFace) {
        drawFace(painter, size(), thickness_, separation_, value_, on, off, background);
        return;
    }
    const FaceKey key{size(),    thickness_, separation_,       value_,
                      on.rgba(), off.rgba(), background.rgba(), scale};
    painter.drawImage(QPoint(0, 0), faceCache().face(key));
}
