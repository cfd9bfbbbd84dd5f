#include "display/ClockFace.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using E = ClockElement;

// Distinct colours so a wrong pick cannot pass by accident.
constexpr TColor C1 = 0x010101;
constexpr TColor C2 = 0x020202;
constexpr TColor C3 = 0x030303;
constexpr TColor C4 = 0x040404;

class ClockFaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        face.setBackgroundColor(C1);
        face.setUpperBrightColor(C2);
        face.setDimColor(C3);
        face.setLowerBrightColor(C4);
        face.ApplyDisplayColors();
    }

    // Digit values of a row as a string, hours digit first, e.g. "1020345".
    std::string digits(const std::vector<E>& row) const {
        std::string s;
        for (E e : row)
            s += std::to_string(face.element(e).value);
        return s;
    }

    // 'B' for the bright colour, 'd' for the dim colour, '?' for anything else.
    std::string shades(const std::vector<E>& elements, TColor bright) const {
        std::string s;
        for (E e : elements) {
            const TColor c = face.element(e).foreground;
            s += c == bright ? 'B' : c == C3 ? 'd' : '?';
        }
        return s;
    }

    ClockFace face;
};

const std::vector<E> UpperDigits = {E::Digit2, E::Digit3, E::Digit4, E::Digit5,
                                    E::Digit6, E::Digit7, E::Digit8};
const std::vector<E> LowerDigits = {E::Digit13, E::Digit15, E::Digit16, E::Digit18,
                                    E::Digit19, E::Digit21, E::Digit22};
// Every element of the upper row, in the order of its colour rule.
const std::vector<E> UpperElements = {E::Digit2, E::LabHour, E::Lab_Hour, E::Digit3, E::Digit4,
                                      E::LabMin, E::Lab_Min, E::Digit5,   E::Digit6, E::Digit7,
                                      E::Digit8, E::LabSec,  E::Lab_sek,  E::Lab_100};
const std::vector<E> LowerElements = {E::Digit13, E::LabHour2, E::Digit15, E::Digit16, E::LabMin2,
                                      E::Digit18, E::Digit19,  E::Digit21, E::LabSec2, E::Digit22};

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
        face.ShowTime(0, c.ms);
        EXPECT_EQ(digits(UpperDigits), c.digits);
        EXPECT_EQ(shades(UpperElements, C2), c.upper);

        face.ShowTime(1, c.ms);
        EXPECT_EQ(digits(LowerDigits), c.digits);
        EXPECT_EQ(shades(LowerElements, C4), c.lower);
    }
}

TEST_F(ClockFaceTest, RowsAreIndependent) {
    face.ShowTime(0, 3723450);
    face.ShowTime(1, 0);
    EXPECT_EQ(digits(UpperDigits), "1020345");
    EXPECT_EQ(shades(UpperElements, C2), "BBBBBBBBBBBBBB");
    EXPECT_EQ(digits(LowerDigits), "0000000");

    face.ShowTime(1, 61005);
    face.ShowTime(0, 0);
    EXPECT_EQ(digits(LowerDigits), "0010100");
    EXPECT_EQ(shades(LowerElements, C4), "dddBBBBBBB");
}

TEST_F(ClockFaceTest, InvalidRowIsRejected) {
    EXPECT_THROW(face.ShowTime(2, 0), std::invalid_argument);
    EXPECT_THROW(face.ShowTime(-1, 0), std::invalid_argument);
}

TEST_F(ClockFaceTest, ApplyDisplayColorsGivesEveryElementTheUpperBrightColour) {
    face.ShowTime(0, 0);
    face.ShowTime(1, 0);
    face.ApplyDisplayColors();
    for (int i = 0; i < ClockElementCount; ++i) {
        const auto e = static_cast<E>(i);
        SCOPED_TRACE(ClockFace::name(e));
        EXPECT_EQ(face.element(e).foreground, C2);
        if (ClockFace::isDigit(e)) {
            EXPECT_EQ(face.element(e).colorOff, C1);
            EXPECT_EQ(face.element(e).background, C1);
        }
    }
}

// The settings reach the cells and the colour pairs only through ApplyDisplayColors.
TEST_F(ClockFaceTest, NewColoursTakeEffectAtApplyDisplayColors) {
    constexpr TColor NewC1 = 0x111111, NewC2 = 0x222222, NewC3 = 0x333333, NewC4 = 0x444444;
    face.setBackgroundColor(NewC1);
    face.setUpperBrightColor(NewC2);
    face.setDimColor(NewC3);
    face.setLowerBrightColor(NewC4);
    EXPECT_EQ(face.backgroundColor(), NewC1);
    EXPECT_EQ(face.upperBrightColor(), NewC2);
    EXPECT_EQ(face.dimColor(), NewC3);
    EXPECT_EQ(face.lowerBrightColor(), NewC4);

    face.ShowTime(0, 61005);
    face.ShowTime(1, 61005);
    EXPECT_EQ(face.element(E::Digit2).foreground, C3);
    EXPECT_EQ(face.element(E::Digit4).foreground, C2);
    EXPECT_EQ(face.element(E::Digit16).foreground, C4);
    EXPECT_EQ(face.element(E::Digit16).colorOff, C1);

    face.ApplyDisplayColors();
    face.ShowTime(0, 61005);
    face.ShowTime(1, 61005);
    EXPECT_EQ(face.element(E::Digit2).foreground, NewC3);
    EXPECT_EQ(face.element(E::Digit4).foreground, NewC2);
    EXPECT_EQ(face.element(E::Digit6).foreground, NewC2);
    EXPECT_EQ(face.element(E::Digit15).foreground, NewC3);
    EXPECT_EQ(face.element(E::Digit16).foreground, NewC4);
    EXPECT_EQ(face.element(E::Digit16).colorOff, NewC1);
    EXPECT_EQ(face.element(E::Digit16).background, NewC1);
}

TEST(ClockFaceDefaults, ColoursBeforeTheSettingsAreRead) {
    ClockFace face;
    EXPECT_EQ(face.backgroundColor(), Colors::clBlack);
    EXPECT_EQ(face.upperBrightColor(), Colors::clYellow);
    EXPECT_EQ(face.dimColor(), Colors::clDarkGray);
    EXPECT_EQ(face.lowerBrightColor(), Colors::clLime);
    face.ShowTime(1, 50);
    EXPECT_EQ(face.element(E::Digit22).foreground, Colors::clLime);
    EXPECT_EQ(face.element(E::Digit18).foreground, Colors::clDarkGray);
}

namespace {
struct AccuracyCase {
    int before; // accuracy applied first, to see which width an odd value keeps
    int a;
    bool tenths;     // Digit7, Digit21
    bool hundredths; // Digit8, Digit22
    bool fraction;   // LabSec, LabSec2, Lab_100
    int width;
    int left;
    int unitLeft;        // Lab_100, checked when it shows
    const char* caption; // Lab_100, checked when it shows
};

const AccuracyCase AccuracyCases[] = {
    {2, 0, false, false, false, 325, 60, 0, nullptr},
    {2, 1, true, false, true, 397, 24, 346, "1/10"},
    {0, 2, true, true, true, 446, 0, 366, "1/100"},
    {1, 1, true, false, true, 397, 24, 346, "1/10"},
    // Out of range: the panel keeps the width it had.
    {2, 3, true, false, true, 446, 0, 386, "1/190"},
    {0, 3, true, false, true, 325, 60, 386, "1/190"},
    {1, -1, false, false, false, 397, 24, 0, nullptr},
    {2, INT_MIN, false, false, false, 446, 0, 0, nullptr},
    // The unit label's position saturates instead of overflowing.
    {0, INT_MAX, true, false, true, 325, 60, INT_MAX, "1/193273528150"},
};
} // namespace

TEST(ClockFaceAccuracy, VisibilityWidthAndFractionLabel) {
    for (const AccuracyCase& c : AccuracyCases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.a));
        ClockFace face;
        face.ApplyAccuracy(c.before);
        face.ApplyAccuracy(c.a);
        EXPECT_EQ(face.element(E::Digit7).visible, c.tenths);
        EXPECT_EQ(face.element(E::Digit21).visible, c.tenths);
        EXPECT_EQ(face.element(E::Digit8).visible, c.hundredths);
        EXPECT_EQ(face.element(E::Digit22).visible, c.hundredths);
        EXPECT_EQ(face.element(E::LabSec).visible, c.fraction);
        EXPECT_EQ(face.element(E::LabSec2).visible, c.fraction);
        EXPECT_EQ(face.element(E::Lab_100).visible, c.fraction);
        EXPECT_EQ(face.panelWidth(), c.width);
        EXPECT_EQ(face.panelLeft(), c.left);
        if (c.caption) {
            EXPECT_EQ(face.element(E::Lab_100).left, c.unitLeft);
            EXPECT_EQ(face.element(E::Lab_100).caption, c.caption);
        }
        // Nothing else is hidden by a time format.
        for (E e : {E::Digit2, E::Digit6, E::Digit13, E::Digit19, E::LabHour, E::LabMin2,
                    E::Lab_sek, E::Lab_Hour})
            EXPECT_TRUE(face.element(e).visible) << ClockFace::name(e);
    }
}

// The digits show the same values whatever the format: tenths stay truncated.
TEST(ClockFaceAccuracy, DigitValuesDoNotDependOnAccuracy) {
    for (int a : {0, 1, 2}) {
        ClockFace face;
        face.ApplyAccuracy(a);
        face.ShowTime(0, 1299);
        face.ShowTime(1, 1299);
        EXPECT_EQ(face.element(E::Digit7).value, 2) << a;
        EXPECT_EQ(face.element(E::Digit8).value, 9) << a;
        EXPECT_EQ(face.element(E::Digit21).value, 2) << a;
        EXPECT_EQ(face.element(E::Digit22).value, 9) << a;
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
