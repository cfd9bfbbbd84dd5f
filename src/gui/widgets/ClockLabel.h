#pragma once

#include "base/Color.h"

#include <QLabel>

// A transparent label of the clock panel. Setting the font colour it already has costs nothing,
// so the clock can push every colour on each tick.
class ClockLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClockLabel(QWidget* parent = nullptr);

    Color fontColor() const { return fontColor_; }
    void setFontColor(Color color);

private:
    Color fontColor_ = Colors::Black;
};
