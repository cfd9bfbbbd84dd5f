#include "gui/widgets/QrCodeImage.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace {
constexpr int kQuietZone = 4;
} // namespace

QImage qrCodeImage(const QString& text, int minimumSide) {
    const QByteArray bytes = text.toUtf8();
    // Level M: a phone still reads a code on a screen with glare or a finger print on it.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code)
        return {};
    const int modules = code->width;
    const int side = modules + 2 * kQuietZone;
    // Whole pixels per module: a scaled code with blurred edges is harder for a camera.
    const int scale = std::max(1, (minimumSide + side - 1) / side);
    QImage image(side * scale, side * scale, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each byte is the module's colour, the others what it is for.
            if ((code->data[y * modules + x] & 1) == 0)
                continue;
            const int top = (y + kQuietZone) * scale;
            const int left = (x + kQuietZone) * scale;
            for (int row = top; row < top + scale; ++row) {
                uchar* line = image.scanLine(row);
                std::fill(line + left, line + left + scale, uchar{0});
            }
        }
    }
    return image;
}
