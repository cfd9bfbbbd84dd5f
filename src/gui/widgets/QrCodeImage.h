#pragma once

#include <QImage>
#include <QString>

// The QR code of text (its UTF-8 bytes, error correction level M) in black on white: each module
// a square of whole pixels, the four-module quiet zone around it, the whole at least
// minimumSide pixels wide and high. A null image when the text does not fit into a QR code.
QImage qrCodeImage(const QString& text, int minimumSide);
