#pragma once

#include "base/TColor.h"
#include "display/ClockFace.h"

#include <QWidget>

#include <array>
#include <cstdint>

class ClockLabel;
class TDigit;

// The clock panel "PanelTimer" with the race clock above and the competitor clock below. It
// lies in its owner (446 x 237) and centres itself there for the time format.
class TPanelTimer : public QWidget {
    Q_OBJECT

public:
    explicit TPanelTimer(QWidget* owner);

    // row 0 is the race clock, row 1 the competitor clock.
    void ShowTime(int row, std::int32_t ms);
    void ApplyAccuracy(int a);
    void ApplyDisplayColors();

    // "C1": panel and cell background, unlit segments. Shows on the panel at once.
    TColor backgroundColor() const { return face_.backgroundColor(); }
    void setBackgroundColor(TColor color);
    // "C2": bright colour of the race clock.
    TColor upperBrightColor() const { return face_.upperBrightColor(); }
    void setUpperBrightColor(TColor color) { face_.setUpperBrightColor(color); }
    // "C3": dim colour of both clocks.
    TColor dimColor() const { return face_.dimColor(); }
    void setDimColor(TColor color) { face_.setDimColor(color); }
    // "C4": bright colour of the competitor clock.
    TColor lowerBrightColor() const { return face_.lowerBrightColor(); }
    void setLowerBrightColor(TColor color) { face_.setLowerBrightColor(color); }

    const ClockFace& face() const { return face_; }

private:
    // Brings the widgets in line with the model, touching only what changed.
    void sync();
    void applyBackground();

    ClockFace face_;
    std::array<QWidget*, ClockElementCount> widgets_{};
    std::array<ClockElementState, ClockElementCount> shown_;
    bool synced_ = false;
};
