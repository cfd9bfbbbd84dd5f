/*
 * Draws its text in a colour kept in the palette, seeded from fontColor_ at construction so that
 * setFontColor can skip an equal colour from the start.
 */
#include "gui/widgets/ClockLabel.h"

#include "gui/widgets/QtColor.h"

ClockLabel::ClockLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setMargin(0);
    setIndent(0);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, toQColor(fontColor_));
    setPalette(p);
}

void ClockLabel::setFontColor(Color color) {
    if (color == fontColor_)
        return;
    fontColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, toQColor(color));
    setPalette(p);
}
