#pragma once

#include "base/Color.h"

#include <array>
#include <cstdint>
#include <string>

// The cells and labels of the clock panel, in the order in which they are recoloured.
enum class ClockElement {
    RaceHours,
    RaceHourColon,
    RaceMinuteTens,
    RaceMinuteUnits,
    RaceMinutePoint,
    RaceSecondTens,
    RaceSecondUnits,
    RaceSecondComma,
    RaceTenths,
    RaceHundredths,
    HoursUnit,
    MinutesUnit,
    SecondsUnit,
    HundredthsUnit,
    CompetitorHours,
    CompetitorHourColon,
    CompetitorMinuteTens,
    CompetitorMinuteUnits,
    CompetitorMinutePoint,
    CompetitorSecondTens,
    CompetitorSecondUnits,
    CompetitorSecondComma,
    CompetitorTenths,
    CompetitorHundredths,
};
inline constexpr int kClockElementCount = 24;

enum class ClockElementKind { Digit, SeparatorLabel, UnitLabel };

// Everything the panel shows of one element; where it stands is the widgets' business.
struct ClockElementState {
    bool visible = true;
    // Lit segments of a digit, font colour of a label.
    Color foreground = 0;
    // Digits only: unlit segments and cell background.
    Color colorOff = 0;
    Color background = 0;
    int value = 0;       // digits only, always 0..9
    std::string caption; // labels only

    bool operator==(const ClockElementState&) const = default;
};

// The two clocks without widgets: digit values, the bright/dim rule, what a time format shows
// and the display colours. The panel widget mirrors this state.
class ClockFace {
public:
    // The fraction's unit caption, indexed by the accuracy (time format). nullptr: whole
    // seconds hide the label, which keeps the caption and place it had.
    static constexpr std::array<const char*, 3> kUnitCaptions = {nullptr, "1/10", "1/100"};
    static constexpr int kFormatCount = static_cast<int>(kUnitCaptions.size());

    // The clock's tick in milliseconds on a screen refreshing at the given rate (Hz): one
    // repaint per frame the screen can show, never more often than the hundredths change and
    // never less often than 50 times a second. An unknown rate (0 or less) gives 10 ms.
    static constexpr int kFastestTick = 10;
    static constexpr int kSlowestTick = 20;
    static int tickInterval(double refreshRate);

    ClockFace();

    static const char* name(ClockElement e);
    static ClockElementKind kind(ClockElement e);
    static bool isDigit(ClockElement e) { return kind(e) == ClockElementKind::Digit; }
    // A digit cell shows values outside 0..9 as 0.
    static int shownDigitValue(int value) { return value >= 0 && value <= 9 ? value : 0; }

    // row 0 is the race clock, row 1 the competitor clock.
    void showTime(int row, std::int32_t ms);
    // A hand-edited accuracy outside 0..2 keeps the panel's and the unit label's place.
    void applyAccuracy(int a);
    void applyDisplayColors();

    // The four display settings. They reach the cells and labels with applyDisplayColors; the
    // background is the panel's own colour and shows at once.
    // Cell background and unlit segments.
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c) { backgroundColor_ = c; }
    // The race clock's significant digits and labels.
    Color raceClockColor() const { return raceClockColor_; }
    void setRaceClockColor(Color c) { raceClockColor_ = c; }
    // The digits and labels of both clocks ahead of the first significant one.
    Color leadingZeroColor() const { return leadingZeroColor_; }
    void setLeadingZeroColor(Color c) { leadingZeroColor_ = c; }
    // The competitor clock's significant digits and labels.
    Color competitorClockColor() const { return competitorClockColor_; }
    void setCompetitorClockColor(Color c) { competitorClockColor_ = c; }

    const ClockElementState& element(ClockElement e) const {
        return elements_[static_cast<int>(e)];
    }
    // The time format whose panel place holds: the last accuracy in range.
    int panelFormat() const { return panelFormat_; }
    // The time format whose unit label place holds: the last one that showed the label.
    int unitLabelFormat() const { return unitLabelFormat_; }

private:
    ClockElementState& at(ClockElement e) { return elements_[static_cast<int>(e)]; }
    void setDigit(ClockElement e, int value, Color color);
    void setDigitValue(ClockElement e, int value);
    void setColor(ClockElement e, Color color);

    std::array<ClockElementState, kClockElementCount> elements_;
    int panelFormat_ = kFormatCount - 1;
    int unitLabelFormat_ = kFormatCount - 1;
    Color backgroundColor_ = Colors::Black;
    Color raceClockColor_ = Colors::Yellow;
    Color leadingZeroColor_ = Colors::DarkGray;
    Color competitorClockColor_ = Colors::Lime;
    // What showTime paints with, as of the last applyDisplayColors. Index 0 leading zeros,
    // 1 significant.
    std::array<Color, 2> raceShades_{Colors::DarkGray, Colors::Yellow};
    std::array<Color, 2> competitorShades_{Colors::DarkGray, Colors::Lime};
};
