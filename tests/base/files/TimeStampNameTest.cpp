/*
 * Checks that names made from a given or the current time are zero-padded date, hour and minute
 * joined by hyphens.
 */
#include "base/files/TimeStampName.h"

#include <gtest/gtest.h>

#include <regex>

TEST(timeStampName, FormatsLocalDateAndTime) {
    struct Case {
        QDate date;
        QTime time;
        const char* name;
    };
    // Seconds are dropped, never rounded up: 23:59:59.999 stays 23-59 on the same day.
    const Case cases[] = {
        {{2024, 5, 1}, {9, 5, 59}, "2024-05-01-09-05"},
        {{2024, 12, 31}, {23, 59, 59, 999}, "2024-12-31-23-59"},
        {{2025, 1, 1}, {0, 0}, "2025-01-01-00-00"},
        {{999, 2, 3}, {4, 6}, "0999-02-03-04-06"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeStampName(QDateTime(c.date, c.time)), c.name);
}

TEST(timeStampName, CurrentTimeHasTheSameForm) {
    const std::string name = timeStampName();
    // Only the form is compared, as the clock moves on; regex_match must cover the whole name.
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}")))
        << name;
}
