/*
 * Compares the image made by qrCodeImage, module by module, with the matrix libqrencode gives for
 * the same text. modulesOf supplies the expected matrix without the quiet zone, and readModules
 * turns the image back into a matrix with it, so indexes into the two differ by kQuietZone. The
 * size checks must come first, because readModules needs a whole number of pixels per module.
 * finderAt then checks the orientation independently of the library.
 */
#include "gui/widgets/QrCodeImage.h"

#include <QImage>
#include <gtest/gtest.h>
#include <qrencode.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kQuietZone = 4;

// The module matrix as libqrencode makes it for the same text and level; true is black.
std::vector<std::vector<bool>> modulesOf(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the text. The deleter frees
    // the code on each way out of the function.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code)
        return {};
    std::vector<std::vector<bool>> m(code->width, std::vector<bool>(code->width));
    // The lowest bit of each data byte tells black from white; the other bits carry the module's
    // role and are masked off.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            m[y][x] = (code->data[y * code->width + x] & 1) != 0;
    return m;
}

// The image as a matrix of modules, quiet zone included: a module's square must be one colour,
// black or white, else it counts as neither (-1).
std::vector<std::vector<int>> readModules(const QImage& image, int side, int scale) {
    std::vector<std::vector<int>> m(side, std::vector<int>(side));
    for (int my = 0; my < side; ++my) {
        for (int mx = 0; mx < side; ++mx) {
            const QRgb first = image.pixel(mx * scale, my * scale);
            int value = first == qRgb(0, 0, 0) ? 1 : first == qRgb(255, 255, 255) ? 0 : -1;
            // The inner break leaves just one pixel row; the test on value ends the outer loop.
            for (int y = my * scale; y < (my + 1) * scale && value >= 0; ++y)
                for (int x = mx * scale; x < (mx + 1) * scale; ++x)
                    if (image.pixel(x, y) != first) {
                        value = -1;
                        break;
                    }
            m[my][mx] = value;
        }
    }
    return m;
}

// A finder pattern: a black 7x7 ring, a white ring, a black 3x3 core, with a white separator
// towards the code.
bool finderAt(const std::vector<std::vector<int>>& m, int left, int top) {
    // The loops reach one module beyond the 7x7 pattern on each side, so left and top must be at
    // least 1. The quiet zone gives that room.
    for (int y = -1; y <= 7; ++y) {
        for (int x = -1; x <= 7; ++x) {
            // The distance in rings from the centre module (3,3): x -1 gives 8 / 2 = 4, the
            // separator; x 0 gives 3, the black ring; x 1 gives 2, the white ring; 1 and 0 are the
            // core.
            const int ring = std::max(std::abs(2 * x - 6), std::abs(2 * y - 6)) / 2;
            const int expected = ring == 4 || ring == 2 ? 0 : 1;
            if (m[top + y][left + x] != expected)
                return false;
        }
    }
    return true;
}
} // namespace

TEST(qrCodeImage, ModulesFindersAndQuietZoneInWholePixels) {
    struct Case {
        const char* text;
        int minimumSide;
    };
    const Case cases[] = {
        {"http://192.168.1.5:8765/", 300},    {"http://10.0.0.17:65535/", 300},
        {"http://172.16.254.254:1024/", 301}, {"http://192.168.178.20:8765/", 120},
        {"http://192.168.1.5:8765/", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.minimumSide));
        const QString text = QString::fromLatin1(c.text);
        const QImage image = qrCodeImage(text, c.minimumSide);
        ASSERT_FALSE(image.isNull());
        const auto expected = modulesOf(text);
        ASSERT_FALSE(expected.empty());
        const int modules = static_cast<int>(expected.size());
        const int side = modules + 2 * kQuietZone;
        EXPECT_EQ(image.width(), image.height());
        ASSERT_EQ(image.width() % side, 0) << "whole pixels per module";
        const int scale = image.width() / side;
        EXPECT_GE(image.width(), c.minimumSide);
        // One pixel less per module would miss the minimum. With 25 modules the side is 33: for
        // 300 the scale is 10, and 330 - 33 = 297 falls short.
        EXPECT_LT(image.width() - side, c.minimumSide) << "no bigger than needed";

        const auto m = readModules(image, side, scale);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const bool quiet = x < kQuietZone || y < kQuietZone || x >= side - kQuietZone ||
                                   y >= side - kQuietZone;
                const int want = quiet ? 0 : expected[y - kQuietZone][x - kQuietZone] ? 1 : 0;
                ASSERT_EQ(m[y][x], want)
                    << "module " << x << "," << y << (quiet ? " in the quiet zone" : "");
            }
        }
        // Three corners carry a finder, the fourth none: the code is neither turned nor
        // mirrored.
        const int far = side - kQuietZone - 7;
        EXPECT_TRUE(finderAt(m, kQuietZone, kQuietZone));
        EXPECT_TRUE(finderAt(m, far, kQuietZone));
        EXPECT_TRUE(finderAt(m, kQuietZone, far));
        EXPECT_FALSE(finderAt(m, far, far));
    }
}

// 3000 bytes are more than the largest QR symbol holds in byte mode.
TEST(qrCodeImage, TextTooLongForAnyCodeGivesANullImage) {
    EXPECT_TRUE(qrCodeImage(QString(3000, QLatin1Char('a')), 300).isNull());
    EXPECT_TRUE(qrCodeImage(QString(), 300).isNull());
}
