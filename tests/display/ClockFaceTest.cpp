#include "display/ClockFace.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {
using E = ClockElement;

// Distinct colours so a wrong pick cannot pass by accident.
constexpr Color C1 = 0x010101;
constexpr Color C2 = 0x020202;
constexpr Color C3 = 0x030303;
constexpr Color C4 = 0x040404;

class ClockFaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        face.setBackgroundColor(C1);
        face.setRaceClockColor(C2);
        face.setLeadingZeroColor(C3);
        face.setCompetitorClockColor(C4);
        face.applyDisplayColors();
    }

    // Digit values of a row as a string, hours digit first, e.g. "1020345".
    std::string digits(const std::vector<E>& row) const {
        std::string s;
        for (E e : row)
            s += std::to_string(face.element(e).value);
        return s;
    }

    // 'B' for the bright colour, 'd' for the dim colour, '?' for anything else.
    std::string shades(const std::vector<E>& elements, Color bright) const {
        std::string s;
        for (E e : elements) {
            const Color c = face.element(e).foreground;
            s += c == bright ? 'B' : c == C3 ? 'd' : '?';
        }
        return s;
    }

    ClockFace face;
};

const std::vector<E> UpperDigits = {E::RaceHours,      E::RaceMinuteTens,  E::RaceMinuteUnits,
                                    E::RaceSecondTens, E::RaceSecondUnits, E::RaceTenths,
                                    E::RaceHundredths};
const std::vector<E> LowerDigits = {E::CompetitorHours,       E::CompetitorMinuteTens,
                                    E::CompetitorMinuteUnits, E::CompetitorSecondTens,
                                    E::CompetitorSecondUnits, E::CompetitorTenths,
                                    E::CompetitorHundredths};
// Every element of the upper row, in the order of its colour rule.
const std::vector<E> UpperElements = {E::RaceHours,      E::RaceHourColon,   E::HoursUnit,
                                      E::RaceMinuteTens, E::RaceMinuteUnits, E::RaceMinutePoint,
                                      E::MinutesUnit,    E::RaceSecondTens,  E::RaceSecondUnits,
                                      E::RaceTenths,     E::RaceHundredths,  E::RaceSecondComma,
                                      E::SecondsUnit,    E::HundredthsUnit};
const std::vector<E> LowerElements = {E::CompetitorHours,       E::CompetitorHourColon,
                                      E::CompetitorMinuteTens,  E::CompetitorMinuteUnits,
                                      E::CompetitorMinutePoint, E::CompetitorSecondTens,
                                      E::CompetitorSecondUnits, E::CompetitorTenths,
                                      E::CompetitorSecondComma, E::CompetitorHundredths};

struct TimeCase {
    std::int32_t ms;
    const char* digits;
    const char* upper; // shades of UpperElements
    const char* lower; // shades of LowerElements
};

const TimeCase TimeCases[] = {
    // Upper row: seconds units, comma and fraction stay bright even at zero;
    // lower row: wholly dim at zero.
    {0, "0000000", "ddddddddBBBBBB", "dddddddddd"},
    {5, "0000000", "ddddddddBBBBBB", "dddddddddd"},
    {50, "0000005", "ddddddddBBBBBB", "ddddddBBBB"},
    {1234, "0000123", "ddddddddBBBBBB", "ddddddBBBB"},
    {10000, "0001000", "dddddddBBBBBBB", "dddddBBBBB"},
    {61005, "0010100", "ddddBBBBBBBBBB", "dddBBBBBBB"},
    {600000, "0100000", "dddBBBBBBBBBBB", "ddBBBBBBBB"},
    {3723450, "1020345", "BBBBBBBBBBBBBB", "BBBBBBBBBB"},
    // 10 hours: the hours digit reads 0 but is significant.
    {36000000, "0000000", "BBBBBBBBBBBBBB", "BBBBBBBBBB"},
    {359999990, "9595999", "BBBBBBBBBBBBBB", "BBBBBBBBBB"},
    // 100 hours wrap to zero.
    {360000000, "0000000", "ddddddddBBBBBB", "dddddddddd"},
    {361234560, "0203456", "dddBBBBBBBBBBB", "ddBBBBBBBB"},
    // Negative durations (tick counter wrap) show zeros and nothing significant.
    {-1, "0000000", "ddddddddBBBBBB", "dddddddddd"},
    {-61005, "0000000", "ddddddddBBBBBB", "dddddddddd"},
    {-3723450, "0000000", "ddddddddBBBBBB", "dddddddddd"},
    {INT32_MIN, "0000000", "ddddddddBBBBBB", "dddddddddd"},
    {INT32_MAX, "6312364", "BBBBBBBBBBBBBB", "BBBBBBBBBB"},
};
} // namespace

TEST_F(ClockFaceTest, ShowTimeSetsDigitsAndShadesOfEachRow) {
    for (const TimeCase& c : TimeCases) {
        SCOPED_TRACE(c.ms);
        face.showTime(0, c.ms);
        EXPECT_EQ(digits(UpperDigits), c.digits);
        EXPECT_EQ(shades(UpperElements, C2), c.upper);

        face.showTime(1, c.ms);
        EXPECT_EQ(digits(LowerDigits), c.digits);
        EXPECT_EQ(shades(LowerElements, C4), c.lower);
    }
}

TEST_F(ClockFaceTest, RowsAreIndependent) {
    face.showTime(0, 3723450);
    face.showTime(1, 0);
    EXPECT_EQ(digits(UpperDigits), "1020345");
    EXPECT_EQ(shades(UpperElements, C2), "BBBBBBBBBBBBBB");
    EXPECT_EQ(digits(LowerDigits), "0000000");

    face.showTime(1, 61005);
    face.showTime(0, 0);
    EXPECT_EQ(digits(LowerDigits), "0010100");
    EXPECT_EQ(shades(LowerElements, C4), "dddBBBBBBB");
}

TEST_F(ClockFaceTest, ApplyDisplayColorsGivesEveryElementTheRaceClockColour) {
    face.showTime(0, 0);
    face.showTime(1, 0);
    face.applyDisplayColors();
    for (int i = 0; i < kClockElementCount; ++i) {
        const auto e = static_cast<E>(i);
        SCOPED_TRACE(ClockFace::name(e));
        EXPECT_EQ(face.element(e).foreground, C2);
        if (ClockFace::isDigit(e)) {
            EXPECT_EQ(face.element(e).colorOff, C1);
            EXPECT_EQ(face.element(e).background, C1);
        }
    }
}

// The settings reach the cells and the colour pairs only through applyDisplayColors.
TEST_F(ClockFaceTest, NewColoursTakeEffectAtApplyDisplayColors) {
    constexpr Color NewC1 = 0x111111, NewC2 = 0x222222, NewC3 = 0x333333, NewC4 = 0x444444;
    face.setBackgroundColor(NewC1);
    face.setRaceClockColor(NewC2);
    face.setLeadingZeroColor(NewC3);
    face.setCompetitorClockColor(NewC4);
    EXPECT_EQ(face.backgroundColor(), NewC1);
    EXPECT_EQ(face.raceClockColor(), NewC2);
    EXPECT_EQ(face.leadingZeroColor(), NewC3);
    EXPECT_EQ(face.competitorClockColor(), NewC4);

    face.showTime(0, 61005);
    face.showTime(1, 61005);
    EXPECT_EQ(face.element(E::RaceHours).foreground, C3);
    EXPECT_EQ(face.element(E::RaceMinuteUnits).foreground, C2);
    EXPECT_EQ(face.element(E::CompetitorMinuteUnits).foreground, C4);
    EXPECT_EQ(face.element(E::CompetitorMinuteUnits).colorOff, C1);

    face.applyDisplayColors();
    face.showTime(0, 61005);
    face.showTime(1, 61005);
    EXPECT_EQ(face.element(E::RaceHours).foreground, NewC3);
    EXPECT_EQ(face.element(E::RaceMinuteUnits).foreground, NewC2);
    EXPECT_EQ(face.element(E::RaceSecondUnits).foreground, NewC2);
    EXPECT_EQ(face.element(E::CompetitorMinuteTens).foreground, NewC3);
    EXPECT_EQ(face.element(E::CompetitorMinuteUnits).foreground, NewC4);
    EXPECT_EQ(face.element(E::CompetitorMinuteUnits).colorOff, NewC1);
    EXPECT_EQ(face.element(E::CompetitorMinuteUnits).background, NewC1);
}

TEST(ClockFaceDefaults, ColoursBeforeTheSettingsAreRead) {
    ClockFace face;
    EXPECT_EQ(face.backgroundColor(), Colors::Black);
    EXPECT_EQ(face.raceClockColor(), Colors::Yellow);
    EXPECT_EQ(face.leadingZeroColor(), Colors::DarkGray);
    EXPECT_EQ(face.competitorClockColor(), Colors::Lime);
    face.showTime(1, 50);
    EXPECT_EQ(face.element(E::CompetitorHundredths).foreground, Colors::Lime);
    EXPECT_EQ(face.element(E::CompetitorSecondTens).foreground, Colors::DarkGray);
}

namespace {
struct AccuracyCase {
    int before; // accuracy applied first, to see which place an odd value keeps
    int a;
    bool tenths;     // RaceTenths, CompetitorTenths
    bool hundredths; // RaceHundredths, CompetitorHundredths
    bool fraction;   // RaceSecondComma, CompetitorSecondComma, HundredthsUnit
    int panelFormat;
    int unitLabelFormat;
    const char* caption; // HundredthsUnit
};

const AccuracyCase AccuracyCases[] = {
    {2, 0, false, false, false, 0, 2, "1/100"},
    {2, 1, true, false, true, 1, 1, "1/10"},
    {0, 2, true, true, true, 2, 2, "1/100"},
    {1, 1, true, false, true, 1, 1, "1/10"},
    {1, 0, false, false, false, 0, 1, "1/10"},
    // Out of range: the panel and the unit label keep their places; whole seconds left the
    // label where it was.
    {2, 3, true, false, true, 2, 2, "1/100"},
    {1, 3, true, false, true, 1, 1, "1/10"},
    {0, 3, true, false, true, 0, 2, "1/100"},
    {1, -1, false, false, false, 1, 1, "1/10"},
    {2, INT_MIN, false, false, false, 2, 2, "1/100"},
    {1, INT_MAX, true, false, true, 1, 1, "1/10"},
};
} // namespace

TEST(ClockFaceAccuracy, VisibilityFormatAndFractionLabel) {
    for (const AccuracyCase& c : AccuracyCases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.a));
        ClockFace face;
        face.applyAccuracy(c.before);
        face.applyAccuracy(c.a);
        EXPECT_EQ(face.element(E::RaceTenths).visible, c.tenths);
        EXPECT_EQ(face.element(E::CompetitorTenths).visible, c.tenths);
        EXPECT_EQ(face.element(E::RaceHundredths).visible, c.hundredths);
        EXPECT_EQ(face.element(E::CompetitorHundredths).visible, c.hundredths);
        EXPECT_EQ(face.element(E::RaceSecondComma).visible, c.fraction);
        EXPECT_EQ(face.element(E::CompetitorSecondComma).visible, c.fraction);
        EXPECT_EQ(face.element(E::HundredthsUnit).visible, c.fraction);
        EXPECT_EQ(face.panelFormat(), c.panelFormat);
        EXPECT_EQ(face.unitLabelFormat(), c.unitLabelFormat);
        EXPECT_EQ(face.element(E::HundredthsUnit).caption, c.caption);
        // Nothing else is hidden by a time format.
        for (E e : {E::RaceHours, E::RaceSecondUnits, E::CompetitorHours, E::CompetitorSecondUnits,
                    E::RaceHourColon, E::CompetitorMinutePoint, E::SecondsUnit, E::HoursUnit})
            EXPECT_TRUE(face.element(e).visible) << ClockFace::name(e);
    }
}

// The unit label's caption before any format is applied is the one of hundredths, the format
// the panel starts in.
TEST(ClockFaceAccuracy, StartsInHundredths) {
    const ClockFace face;
    EXPECT_EQ(face.panelFormat(), ClockFace::kFormatCount - 1);
    EXPECT_EQ(face.unitLabelFormat(), ClockFace::kFormatCount - 1);
    EXPECT_STREQ(ClockFace::kUnitCaptions[ClockFace::kFormatCount - 1],
                 face.element(E::HundredthsUnit).caption.c_str());
}

// The digits show the same values whatever the format: tenths stay truncated.
TEST(ClockFaceAccuracy, DigitValuesDoNotDependOnAccuracy) {
    for (int a : {0, 1, 2}) {
        ClockFace face;
        face.applyAccuracy(a);
        face.showTime(0, 1299);
        face.showTime(1, 1299);
        EXPECT_EQ(face.element(E::RaceTenths).value, 2) << a;
        EXPECT_EQ(face.element(E::RaceHundredths).value, 9) << a;
        EXPECT_EQ(face.element(E::CompetitorTenths).value, 2) << a;
        EXPECT_EQ(face.element(E::CompetitorHundredths).value, 9) << a;
    }
}

TEST(ClockFaceDigit, ValuesOutsideZeroToNineShowZero) {
    EXPECT_EQ(ClockFace::shownDigitValue(0), 0);
    EXPECT_EQ(ClockFace::shownDigitValue(9), 9);
    EXPECT_EQ(ClockFace::shownDigitValue(10), 0);
    EXPECT_EQ(ClockFace::shownDigitValue(-1), 0);
    EXPECT_EQ(ClockFace::shownDigitValue(INT_MIN), 0);
}

// One tick per frame of the screen, between 10 ms (the hundredths) and 20 ms (50 Hz).
TEST(ClockTick, FollowsTheScreenRefresh) {
    struct Case {
        double refreshRate;
        int tick;
    };
    const Case cases[] = {
        {60.0, 16}, // 16.7 ms frames: a tick of 16 leaves no frame without a new time
        {59.94, 16},
        {75.0, 13},
        {50.0, 20},
        {100.0, 10},
        {144.0, 10}, // faster screens still get only the hundredths
        {30.0, 20},  // slower ones still 50 times a second
        {1.0, 20},
        {1e9, 10},
        {0.0, 10}, // unknown
        {-60.0, 10},
        {std::numeric_limits<double>::quiet_NaN(), 10},
        {std::numeric_limits<double>::infinity(), 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClockFace::tickInterval(c.refreshRate), c.tick) << c.refreshRate << " Hz";
}
