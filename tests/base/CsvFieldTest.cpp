/*
 * Pins how a text becomes one field of a semicolon-separated line: ordinary words, numbers and
 * times pass unchanged, what a spreadsheet could take for a formula gets a leading apostrophe, and
 * a semicolon, quote or line break puts the field in quotes.
 */
#include "base/CsvField.h"

#include <gtest/gtest.h>

#include <string>

TEST(csvField, SpreadsheetReadsTheTextAsItIsInItsOwnColumn) {
    struct Case {
        std::string text;
        std::string field;
    };
    // A sign alone does not decide: -0,50 is a number and stays, -2+3 is not and gets the
    // apostrophe. Both rules can meet, as in \r=1, where the apostrophe goes inside the quotes.
    const Case cases[] = {
        // What a protocol holds stays as it is.
        {"", ""},
        {"Platz", "Platz"},
        {"12", "12"},
        {"-", "-"},
        {"58,91", "58,91"},
        {"1.02,37", "1.02,37"},
        {"00:01.23,45", "00:01.23,45"},
        {"1:02:03,4", "1:02:03,4"},
        {"-0,50", "-0,50"},
        {"+3", "+3"},
        {"-12345", "-12345"},
        {" x ", " x "},
        {"\xE4\xFF", "\xE4\xFF"},
        {"a=b", "a=b"},
        // Formulas and what starts like one.
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"=1+1", "'=1+1"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"--", "'--"},
        {"-1,", "'-1,"},
        {"-,5", "'-,5"},
        {"+", "'+"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t", "'\t"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        // Separator, quote and line break.
        {"12;34", "\"12;34\""},
        {"\"q\"", "\"\"\"q\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"a\r\nb", "\"a\r\nb\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvField(c.text), c.field) << c.text;
}
