#include "reports/CommaList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Fields = std::vector<std::string>;

TEST(CommaList, Encode) {
    struct Case {
        Fields fields;
        std::string line;
    };
    const Case cases[] = {
        {{}, ""},
        {{"Platz", "Nr.", "Zeit", "Split", ""}, "Platz,Nr.,Zeit,Split,"},
        {{"1", "12", "58,91", "30,00", "58910"}, "1,12,\"58,91\",\"30,00\",58910"},
        {{"-", "3", "", "1.00,00", "1060000"}, "-,3,,\"1.00,00\",1060000"},
        {{"-", "", "", "", ""}, "-,,,,"},
        {{"", ""}, ","},
        {{"clBlack,0,0,0,clBlack"}, "\"clBlack,0,0,0,clBlack\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"\""}, "\"\"\"\""},
        {{" 7", "7 "}, "\" 7\",\"7 \""},
        {{"a\tb", "\x1F"}, "\"a\tb\",\"\x1F\""},
        // Bytes from 0x7F up need no quotes.
        {{"\x7F\x80\xE4\xFF"}, "\x7F\x80\xE4\xFF"},
        {{"-1", "x;y", "a'b"}, "-1,x;y,a'b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeCommaList(c.fields), c.line) << c.line;
}

TEST(CommaList, Decode) {
    struct Case {
        std::string line;
        Fields fields;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {",", {"", ""}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"-,,,,", {"-", "", "", "", ""}},
        // Blanks and control bytes around fields are skipped.
        {"  a ,\t b  ", {"a", "b"}},
        // A comma followed only by blanks is not the last byte, so no empty field follows it.
        {"a, ", {"a"}},
        // A space ends an unquoted field and starts the next one.
        {"a b,c", {"a", "b", "c"}},
        {"a\x01"
         "b",
         {"a", "b"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"", {""}},
        {"\"\",x", {"", "x"}},
        // What follows a closing quote up to the comma is a further field.
        {"\"ab\"cd,e", {"ab", "cd", "e"}},
        {"\"ab\" ,e", {"ab", "e"}},
        // An unterminated quote runs to the end of the line.
        {"\"abc", {"abc"}},
        {"x,\"a,b", {"x", "a,b"}},
        {"\"a\"\"", {"a\""}},
        // A NUL byte ends the text.
        {std::string("a,b\0,c", 6), {"a", "b"}},
        {"\x80\xE4,\xFF", {"\x80\xE4", "\xFF"}},
        {"\"clBlack,0,0,0,clBlack\",\"clBlack,0,0,0,clBlack\"",
         {"clBlack,0,0,0,clBlack", "clBlack,0,0,0,clBlack"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeCommaList(c.line), c.fields) << c.line;
}

TEST(CommaList, AwkwardFieldsRoundTrip) {
    std::string allBytes;
    for (int b = 1; b < 256; ++b)
        allBytes.push_back(static_cast<char>(b));
    const std::vector<Fields> lists = {
        {"a,b", "c"},
        {"\"", "\"\"", "\",\""},
        {" ", "  lead", "trail  ", "in side"},
        {"", "", "", "", ""},
        {"", "x", ""},
        {"\t", "\x01", "\x1F", "\r", "\n", "\r\n"},
        {"\x80", "\x9F\xA0", "\xE4\xF6\xFC\xDF", "\xFF"},
        {allBytes, allBytes},
        {std::string(100000, 'x') + ",", "end"},
        {"clBlack,0,0,0,clBlack"},
    };
    for (const auto& fields : lists)
        EXPECT_EQ(decodeCommaList(encodeCommaList(fields)), fields) << encodeCommaList(fields);
}

// Any list of fields without NUL bytes comes back as it went, except a list of exactly one
// empty field: that is written as an empty line, and an empty line has no fields.
TEST(CommaList, RandomListsRoundTrip) {
    std::mt19937 rng(20240501);
    const std::string alphabet = std::string("\"\" ,,,\t\x01\x1F\r\nab7-.;\x80\xE4\xFF");
    std::uniform_int_distribution<int> fieldCount(0, 7);
    std::uniform_int_distribution<int> fieldLength(0, 6);
    std::uniform_int_distribution<int> anyByte(1, 255);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 20000; ++i) {
        Fields fields(static_cast<std::size_t>(fieldCount(rng)));
        for (auto& f : fields) {
            const int len = fieldLength(rng);
            for (int k = 0; k < len; ++k)
                f.push_back(i % 2 ? alphabet[pick(rng)] : static_cast<char>(anyByte(rng)));
        }
        if (fields == Fields{""})
            continue;
        const std::string line = encodeCommaList(fields);
        ASSERT_EQ(decodeCommaList(line), fields) << "line: " << line;
    }
}

TEST(CommaList, SingleEmptyFieldIsAnEmptyLine) {
    EXPECT_EQ(encodeCommaList({""}), "");
    EXPECT_TRUE(decodeCommaList("").empty());
}

TEST(CommaList, DecodeStopsAfterMaxFields) {
    struct Case {
        std::string line;
        std::size_t maxFields;
        Fields fields;
    };
    const Case cases[] = {
        {"a,b,c", 2, {"a", "b"}},    {"a,", 1, {"a"}}, {"a,", 2, {"a", ""}},
        {"\"x,y\",\"z", 1, {"x,y"}}, {"a,b,c", 0, {}}, {"a b c", 3, {"a", "b", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeCommaList(c.line, c.maxFields), c.fields) << c.line << " " << c.maxFields;
}
