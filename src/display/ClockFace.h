#pragma once

#include "base/TColor.h"

#include <array>
#include <cstdint>
#include <string>

// The cells and labels of the clock panel, in the order in which they are recoloured.
enum class ClockElement {
    Digit2,
    LabHour,
    Digit3,
    Digit4,
    LabMin,
    Digit5,
    Digit6,
    LabSec,
    Digit7,
    Digit8,
    Lab_Hour,
    Lab_Min,
    Lab_sek,
    Lab_100,
    Digit13,
    LabHour2,
    Digit15,
    Digit16,
    LabMin2,
    Digit18,
    Digit19,
    LabSec2,
    Digit21,
    Digit22,
};
inline constexpr int ClockElementCount = 24;

enum class ClockElementKind { Digit, SeparatorLabel, UnitLabel };

// Everything the panel shows of one element. Positions are relative to the panel.
struct ClockElementState {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    // Lit segments of a digit, font colour of a label.
    TColor foreground = 0;
    // Digits only: unlit segments and cell background.
    TColor colorOff = 0;
    TColor background = 0;
    int value = 0;       // digits only, always 0..9
    std::string caption; // labels only, Windows-1252

    bool operator==(const ClockElementState&) const = default;
};

// The two clocks without widgets: digit values, the bright/dim rule, the layout for a time
// format and the display colours. The panel widget mirrors this state.
class ClockFace {
public:
    static constexpr int OwnerWidth = 446;
    static constexpr int OwnerHeight = 237;
    static constexpr int PanelHeight = 242;
    static constexpr int BevelWidth = 5;
    static constexpr int DigitWidth = 45;
    static constexpr int DigitHeight = 89;
    static constexpr int DigitThickness = 5;
    static constexpr int DigitSeparation = 1;

    // The clock's tick in milliseconds on a screen refreshing at the given rate (Hz): one
    // repaint per frame the screen can show, never more often than the hundredths change and
    // never less often than 50 times a second. An unknown rate (0 or less) gives 10 ms.
    static constexpr int FastestTick = 10;
    static constexpr int SlowestTick = 20;
    static int tickInterval(double refreshRate);

    ClockFace();

    static const char* name(ClockElement e);
    static ClockElementKind kind(ClockElement e);
    static bool isDigit(ClockElement e) { return kind(e) == ClockElementKind::Digit; }
    // A digit cell shows values outside 0..9 as 0.
    static int shownDigitValue(int value) { return value >= 0 && value <= 9 ? value : 0; }

    // row 0 is the race clock, row 1 the competitor clock.
    void ShowTime(int row, std::int32_t ms);
    void ApplyAccuracy(int a);
    void ApplyDisplayColors();

    // The four display settings. They reach the cells and labels with ApplyDisplayColors; the
    // background is the panel's own colour and shows at once.
    TColor backgroundColor() const { return c1_; }
    void setBackgroundColor(TColor c) { c1_ = c; }
    TColor upperBrightColor() const { return c2_; }
    void setUpperBrightColor(TColor c) { c2_ = c; }
    TColor dimColor() const { return c3_; }
    void setDimColor(TColor c) { c3_ = c; }
    TColor lowerBrightColor() const { return c4_; }
    void setLowerBrightColor(TColor c) { c4_ = c; }

    const ClockElementState& element(ClockElement e) const {
        return elements_[static_cast<int>(e)];
    }
    int panelLeft() const { return panelLeft_; }
    int panelWidth() const { return panelWidth_; }

private:
    ClockElementState& at(ClockElement e) { return elements_[static_cast<int>(e)]; }
    void setDigit(ClockElement e, int value, TColor color);
    void setDigitValue(ClockElement e, int value);
    void setColor(ClockElement e, TColor color);

    std::array<ClockElementState, ClockElementCount> elements_;
    int panelLeft_ = 0;
    int panelWidth_ = OwnerWidth;
    TColor c1_ = Colors::clBlack;
    TColor c2_ = Colors::clYellow;
    TColor c3_ = Colors::clDarkGray;
    TColor c4_ = Colors::clLime;
    // Index 0 dim, 1 bright.
    std::array<TColor, 2> upperPair_{Colors::clDarkGray, Colors::clYellow};
    std::array<TColor, 2> lowerPair_{Colors::clDarkGray, Colors::clLime};
};
