#pragma once

#include "base/Color.h"
#include "display/ClockFace.h"

#include <QWidget>

#include <array>
#include <cstdint>

class ClockLabel;
class SevenSegmentDigit;

// The clock panel "clockPanel" with the race clock above and the competitor clock below. It
// lies in its owner (446 x 237) and centres itself there for the time format.
class ClockPanel : public QWidget {
    Q_OBJECT

public:
    explicit ClockPanel(QWidget* owner);

    // row 0 is the race clock, row 1 the competitor clock.
    void showTime(int row, std::int32_t ms);
    void applyAccuracy(int a);
    void applyDisplayColors();

    // "C1": panel and cell background, unlit segments. Shows on the panel at once.
    Color backgroundColor() const { return face_.backgroundColor(); }
    void setBackgroundColor(Color color);
    // "C2": the race clock's significant digits and labels.
    Color raceClockColor() const { return face_.raceClockColor(); }
    void setRaceClockColor(Color color) { face_.setRaceClockColor(color); }
    // "C3": the digits and labels of both clocks ahead of the first significant one.
    Color leadingZeroColor() const { return face_.leadingZeroColor(); }
    void setLeadingZeroColor(Color color) { face_.setLeadingZeroColor(color); }
    // "C4": the competitor clock's significant digits and labels.
    Color competitorClockColor() const { return face_.competitorClockColor(); }
    void setCompetitorClockColor(Color color) { face_.setCompetitorClockColor(color); }

    const ClockFace& face() const { return face_; }

private:
    // Brings the widgets in line with the model, touching only what changed.
    void sync();
    void applyBackground();

    ClockFace face_;
    std::array<QWidget*, kClockElementCount> widgets_{};
    std::array<ClockElementState, kClockElementCount> shown_;
    bool synced_ = false;
};
