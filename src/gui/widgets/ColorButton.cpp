#include "gui/widgets/ColorButton.h"

#include "gui/widgets/QtColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

ColorButton::ColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(24);
    f.setBold(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
}

void ColorButton::setColor(Color color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

void ColorButton::mousePressEvent(QMouseEvent* event) {
    if (!actsOnPress_) {
        QPushButton::mousePressEvent(event);
        return;
    }
    // Not handed to QPushButton: the command runs on the press, and a modal question opened by
    // it must not be followed by a click when the button is released.
    event->accept();
    if (!isEnabled())
        return;
    held_ = true;
    update();
    emit mouseDown();
}

void ColorButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!actsOnPress_) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    held_ = false;
    update();
}

void ColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QColor face = toQColor(color_);
    p.fillRect(r, face);

    // A raised bevel, sunken while held down by the mouse or the keyboard.
    const bool sunken = held_ || isDown();
    const QColor light = sunken ? face.darker(170) : face.lighter(160);
    const QColor dark = sunken ? face.lighter(160) : face.darker(170);
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));

    QRect textRect = r.adjusted(2, 2, -2, -2);
    if (sunken)
        textRect.translate(1, 1);
    p.setFont(font());
    if (isEnabled()) {
        p.setPen(Qt::white);
    } else {
        // The disabled look: an engraved caption on the button face.
        p.setPen(palette().color(QPalette::Light));
        p.drawText(textRect.translated(1, 1), Qt::AlignCenter, text());
        p.setPen(palette().color(QPalette::Dark));
    }
    p.drawText(textRect, Qt::AlignCenter, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
