/*
 * Checks the parsing of a whole text as a 32-bit integer, with leading spaces, a sign and the
 * hexadecimal prefixes $, x and 0x allowed. For the same bad input tryStrToInt gives an empty
 * optional, while strToInt raises RaceTimerError quoting the text.
 */
#include "base/StrictInt.h"
#include "base/RaceTimerError.h"

#include <gtest/gtest.h>

#include <optional>

TEST(StrictInt, ParsesAndRejectsAsTheProgramNeeds) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    };
    // Hexadecimal digits are a value, not a bit pattern: $80000000 is 2147483648, one above the
    // maximum, and is rejected instead of wrapping to INT32_MIN.
    const Case cases[] = {
        {"7", 7},
        {"007", 7},
        {"  12", 12},
        {"+5", 5},
        {"-5", -5},
        {"$1F", 31},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0X1f", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12 ", std::nullopt},
        {"1a", std::nullopt},
        {"a1", std::nullopt},
        {"\t1", std::nullopt},
        {"1.5", std::nullopt},
        {"$G", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tryStrToInt(c.text), c.expected) << "text: '" << c.text << "'";
}

TEST(StrictInt, FailureRaisesTheApplicationError) {
    try {
        strToInt("12ab");
        FAIL() << "no error raised";
    } catch (const RaceTimerError& e) {
        EXPECT_STREQ(e.what(), "'12ab' is not a valid integer value");
    }
}
