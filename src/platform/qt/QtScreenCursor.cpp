/*
 * Shows the hourglass as one entry on Qt's stack of override cursors and takes it off for another
 * shape or on destruction.
 */
#include "platform/qt/QtScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

QtScreenCursor::~QtScreenCursor() {
    setScreenCursor(ScreenCursorShape::Default);
}

void QtScreenCursor::setScreenCursor(ScreenCursorShape shape) {
    const bool hourglass = shape == ScreenCursorShape::HourGlass;
    // Override cursors stack, so a repeated push would need a second restore.
    if (hourglass == hourglass_)
        return;
    if (hourglass)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    hourglass_ = hourglass;
}
