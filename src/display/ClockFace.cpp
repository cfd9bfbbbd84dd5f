/*
 * Keeps the state of both clock rows as plain values. showTime splits a duration into digits and
 * picks a dim or bright shade for each element from the significant fields before it.
 * applyDisplayColors copies the colour settings into the shade pairs showTime uses and repaints
 * every element in the race clock's colour, so a showTime for each row has to follow before
 * leading zeros are dim and the competitor row has its own colour again. applyAccuracy changes
 * only visibility and the unit caption; hidden digits still receive values.
 */
#include "display/ClockFace.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {
struct ElementInfo {
    const char* name;
    ClockElementKind kind;
    const char* caption;
};

using K = ClockElementKind;
// Indexed by the ClockElement value, so the rows must stay in the order of that enum; a row out of
// place would give an element another's name, kind and caption.
constexpr ElementInfo Infos[kClockElementCount] = {
    {"Digit2", K::Digit, ""},
    {"LabHour", K::SeparatorLabel, ":"},
    {"Digit3", K::Digit, ""},
    {"Digit4", K::Digit, ""},
    {"LabMin", K::SeparatorLabel, "."},
    {"Digit5", K::Digit, ""},
    {"Digit6", K::Digit, ""},
    {"LabSec", K::SeparatorLabel, ","},
    {"Digit7", K::Digit, ""},
    {"Digit8", K::Digit, ""},
    {"Lab_Hour", K::UnitLabel, "Std."},
    {"Lab_Min", K::UnitLabel, "Min."},
    {"Lab_sek", K::UnitLabel, "Sek."},
    {"Lab_100", K::UnitLabel, "1/100"},
    {"Digit13", K::Digit, ""},
    {"LabHour2", K::SeparatorLabel, ":"},
    {"Digit15", K::Digit, ""},
    {"Digit16", K::Digit, ""},
    {"LabMin2", K::SeparatorLabel, "."},
    {"Digit18", K::Digit, ""},
    {"Digit19", K::Digit, ""},
    {"LabSec2", K::SeparatorLabel, ","},
    {"Digit21", K::Digit, ""},
    {"Digit22", K::Digit, ""},
};

const ElementInfo& info(ClockElement e) {
    return Infos[static_cast<int>(e)];
}
} // namespace

ClockFace::ClockFace() {
    for (int i = 0; i < kClockElementCount; ++i) {
        elements_[i].caption = Infos[i].caption;
    }
    // Until the settings arrive the panel shows the default colours.
    applyDisplayColors();
}

int ClockFace::tickInterval(double refreshRate) {
    if (!(refreshRate > 0)) // NaN too
        return kFastestTick;
    // Rounded down: a tick a little shorter than the frame leaves no frame without a new time.
    const double frame = std::floor(1000.0 / refreshRate);
    // 60 Hz gives 16 ms; 144 Hz gives 6, raised to 10; 30 Hz gives 33, lowered to 20.
    return static_cast<int>(std::clamp(frame, double(kFastestTick), double(kSlowestTick)));
}

const char* ClockFace::name(ClockElement e) {
    return info(e).name;
}

ClockElementKind ClockFace::kind(ClockElement e) {
    return info(e).kind;
}

// Goes through shownDigitValue, so the stored value stays within 0..9 even for the negative fields
// of a negative duration.
void ClockFace::setDigitValue(ClockElement e, int value) {
    at(e).value = shownDigitValue(value);
}

void ClockFace::setColor(ClockElement e, Color color) {
    at(e).foreground = color;
}

void ClockFace::setDigit(ClockElement e, int value, Color color) {
    setDigitValue(e, value);
    setColor(e, color);
}

void ClockFace::showTime(int row, std::int32_t ms) {
    Q_ASSERT(row == 0 || row == 1);

    // Truncating division and remainder: a negative duration gives non-positive fields,
    // which the cells show as 0 and the colour rule treats as not significant.
    const std::int32_t h = ms / 10;
    // For 3725670 ms h is 372567, which gives HH 1, MM 2, SS 5 and hh 67. Hours wrap at 100.
    const int HH = static_cast<int>((h / 360000) % 100);
    const int MM = static_cast<int>((h / 6000) % 60);
    const int SS = static_cast<int>((h / 100) % 60);
    const int hh = static_cast<int>(h % 100);

    // Each flag adds up the fields down to its own digit, so once one digit is significant all
    // later ones are too. At 5 minutes the minute tens stay dim, while the minute units and the
    // second tens are lit. The hours cell shows only the last digit of HH, but is judged by all of
    // it: 10 hours show a lit 0.
    const bool hoursLit = HH > 0;
    const bool minTensLit = HH + MM / 10 > 0;
    const bool minUnitsLit = HH + MM > 0;
    const bool secTensLit = HH + MM + SS / 10 > 0;

    using E = ClockElement;
    if (row == 0) {
        // The flags serve as indexes: false picks the leading-zero shade, true the significant
        // one.
        const auto& pair = raceShades_;
        setDigit(E::RaceHours, HH % 10, pair[hoursLit]);
        setColor(E::RaceHourColon, pair[hoursLit]);
        setColor(E::HoursUnit, pair[hoursLit]);
        setDigit(E::RaceMinuteTens, MM / 10, pair[minTensLit]);
        setDigit(E::RaceMinuteUnits, MM % 10, pair[minUnitsLit]);
        setColor(E::RaceMinutePoint, pair[minUnitsLit]);
        setColor(E::MinutesUnit, pair[minUnitsLit]);
        setDigit(E::RaceSecondTens, SS / 10, pair[secTensLit]);
        // The seconds units and the fraction keep the colour applyDisplayColors gave them.
        setDigitValue(E::RaceSecondUnits, SS % 10);
        setDigitValue(E::RaceTenths, hh / 10);
        setDigitValue(E::RaceHundredths, hh % 10);
    } else {
        const auto& pair = competitorShades_;
        // Seconds units, comma and fraction share one flag, so this row is entirely dim at zero
        // and below 10 ms, and the first hundredth lights all four together. The race row keeps
        // these places bright even at zero.
        const bool restLit = HH + MM + SS + hh > 0;
        setDigit(E::CompetitorHours, HH % 10, pair[hoursLit]);
        setColor(E::CompetitorHourColon, pair[hoursLit]);
        setDigit(E::CompetitorMinuteTens, MM / 10, pair[minTensLit]);
        setDigit(E::CompetitorMinuteUnits, MM % 10, pair[minUnitsLit]);
        setColor(E::CompetitorMinutePoint, pair[minUnitsLit]);
        setDigit(E::CompetitorSecondTens, SS / 10, pair[secTensLit]);
        setDigit(E::CompetitorSecondUnits, SS % 10, pair[restLit]);
        setDigit(E::CompetitorTenths, hh / 10, pair[restLit]);
        setColor(E::CompetitorSecondComma, pair[restLit]);
        setDigit(E::CompetitorHundredths, hh % 10, pair[restLit]);
    }
}

// The comparisons also settle values out of range: 3 shows the tenths without the hundredths, and
// a negative value hides the whole fraction.
void ClockFace::applyAccuracy(int a) {
    using E = ClockElement;
    at(E::RaceHundredths).visible = a == 2;
    at(E::CompetitorHundredths).visible = a == 2;
    at(E::RaceTenths).visible = a > 0;
    at(E::CompetitorTenths).visible = a > 0;

    ClockElementState& unit = at(E::HundredthsUnit);
    if (a >= 0 && a < kFormatCount) {
        panelFormat_ = a;
        // Accuracy 0 has no caption, so panelFormat_ moves to 0 while unitLabelFormat_ and the
        // hidden label's text stay as they were.
        if (const char* caption = kUnitCaptions[static_cast<std::size_t>(a)]) {
            unitLabelFormat_ = a;
            unit.caption = caption;
        }
    }

    unit.visible = a > 0;
    at(E::RaceSecondComma).visible = a > 0;
    at(E::CompetitorSecondComma).visible = a > 0;
}

void ClockFace::applyDisplayColors() {
    raceShades_ = {leadingZeroColor_, raceClockColor_};
    competitorShades_ = {leadingZeroColor_, competitorClockColor_};
    for (int i = 0; i < kClockElementCount; ++i) {
        ClockElementState& s = elements_[i];
        // For the race row's seconds units, comma and fraction, and the seconds and fraction unit
        // labels, this is the final colour, since showTime does not recolour them.
        s.foreground = raceClockColor_;
        if (Infos[i].kind == K::Digit) {
            s.colorOff = backgroundColor_;
            s.background = backgroundColor_;
        }
    }
}
