/*
 * Checks the duration texts that formatTime builds from milliseconds, the removal of leading zeros
 * by trimTimeText and the sort order given by compareTimeText. Fixed examples come first, then
 * arguments outside the normal range, then a sweep that compares neighbouring durations. Digits
 * below the shown unit are cut off, not rounded: 1999 ms shows as 1 at whole seconds.
 */
#include "display/TimeText.h"
#include "timing/Ranking.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(TimeText, WorkedExamples) {
    struct Case {
        std::int32_t ms;
        const char* acc2;
        const char* acc1;
        const char* acc0;
    };
    // Durations wrap at 100 hours, which is 360000000 ms. So 361234560 leaves 1234560 ms, or 20
    // minutes 34.56 seconds, and INT32_MAX loses five such spans and leaves 347483647 ms.
    const Case cases[] = {
        {0, "0,00", "0,0", "0"},
        {5, "0,00", "0,0", "0"},
        {50, "0,05", "0,0", "0"},
        {99, "0,09", "0,0", "0"},
        {100, "0,10", "0,1", "0"},
        {999, "0,99", "0,9", "0"},
        {1234, "1,23", "1,2", "1"},
        {1299, "1,29", "1,2", "1"},
        {1999, "1,99", "1,9", "1"},
        {9990, "9,99", "9,9", "9"},
        {10000, "10,00", "10,0", "10"},
        {61005, "1.01,00", "1.01,0", "1.01"},
        {600000, "10.00,00", "10.00,0", "10.00"},
        {3600000, "1:00.00,00", "1:00.00,0", "1:00.00"},
        {36000000, "10:00.00,00", "10:00.00,0", "10:00.00"},
        {359999990, "99:59.59,99", "99:59.59,9", "99:59.59"},
        {360000000, "0,00", "0,0", "0"},
        {361234560, "20.34,56", "20.34,5", "20.34"},
        {INT32_MAX, "96:31.23,64", "96:31.23,6", "96:31.23"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatTime(c.ms, 2), c.acc2) << c.ms;
        EXPECT_EQ(formatTime(c.ms, 1), c.acc1) << c.ms;
        EXPECT_EQ(formatTime(c.ms, 0), c.acc0) << c.ms;
    }
}

TEST(TimeText, OutOfRangeInputsGiveDefinedTexts) {
    // Above 2 formats as hundredths, below 0 as whole seconds.
    EXPECT_EQ(formatTime(61005, 5), "1.01,00");
    EXPECT_EQ(formatTime(61005, -3), "1.01");
    // A negative duration shows as zero, as the clocks show it.
    EXPECT_EQ(formatTime(-1, 2), "0,00");
    EXPECT_EQ(formatTime(INT32_MIN, 1), "0,0");
}

TEST(TimeText, TrimCutsAtMostSevenCharacters) {
    // Eleven characters less seven leave "0,00", so a zero time keeps its last digit before the
    // comma.
    EXPECT_EQ(trimTimeText("00:00.00,00"), "0,00");
    EXPECT_EQ(trimTimeText("00:00.00,05"), "0,05");
    EXPECT_EQ(trimTimeText("00:00.10,00"), "10,00");
    EXPECT_EQ(trimTimeText("10:00.00,00"), "10:00.00,00");
    EXPECT_EQ(trimTimeText("00:00.00"), "0");
    EXPECT_EQ(trimTimeText(""), "");
}

// Sorting the texts by compareTimeText gives the order of the durations truncated to the shown
// unit, and equal truncated durations give equal texts, at every accuracy.
TEST(TimeText, TextOrderFollowsDurationOrder) {
    // Milliseconds per shown unit, indexed by accuracy.
    const std::int32_t unit[] = {1000, 100, 10};
    for (int acc = 0; acc <= 2; ++acc) {
        // A negative value marks that there is no previous text yet.
        std::int32_t prevMs = -1;
        std::string prevText;
        // Steps that cross every field boundary up to 100 hours.
        for (std::int64_t ms = 0; ms < 360000000; ms += (ms < 200000 ? 7 : 9973)) {
            const std::string text = formatTime(static_cast<std::int32_t>(ms), acc);
            if (prevMs >= 0) {
                const auto a = prevMs / unit[acc];
                const auto b = static_cast<std::int32_t>(ms) / unit[acc];
                const int c = compareTimeText(prevText, text);
                if (a == b)
                    ASSERT_EQ(c, 0) << prevText << " vs " << text;
                else
                    ASSERT_LT(c, 0) << prevText << " vs " << text << " at accuracy " << acc;
            }
            prevMs = static_cast<std::int32_t>(ms);
            prevText = text;
        }
    }
}
