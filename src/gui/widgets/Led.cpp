/*
 * Paints a round light in the colour of its kind and turns a left press and release on it into
 * clicked(). A click leaves the kind alone; only setKind() changes it.
 */
#include "gui/widgets/Led.h"

#include <QMouseEvent>
#include <QPainter>

Led::Led(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor Led::litColor(LedKind kind) {
    return kind == LedKind::Green ? QColor(0, 255, 0) : QColor(255, 0, 0);
}

void Led::setKind(LedKind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    update();
}

void Led::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lit = litColor(kind_);
    p.setPen(QPen(lit.darker(250), 1.0));
    p.setBrush(lit);
    // The 1-pixel pen straddles the outline, so the half-pixel inset puts its outer edge at 0 and
    // 16.
    p.drawEllipse(QRectF(0.5, 0.5, kSize - 1.0, kSize - 1.0));
}

void Led::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is held clears the flag, and the left release
    // then does not click.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void Led::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}
