#include "gui/widgets/QtColor.h"

#include <QGuiApplication>
#include <QPalette>

QColor toQColor(Color color) {
    if (Colors::isSystemColor(color)) {
        const QPalette palette = QGuiApplication::palette();
        switch (color) {
        case Colors::ButtonFace:
            return palette.color(QPalette::Button);
        case Colors::ButtonShadow:
            return palette.color(QPalette::Dark);
        default:
            // No other system colour is used; the window colour is a readable stand-in.
            return palette.color(QPalette::Window);
        }
    }
    return QColor(Colors::red(color), Colors::green(color), Colors::blue(color));
}
