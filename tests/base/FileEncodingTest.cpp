/*
 * Checks the conversion between UTF-8 text and Windows-1252 file bytes, together with the helpers
 * that read, write and count UTF-8 characters. Going from bytes to text and back loses nothing,
 * while going from text to bytes puts a question mark for what has no byte. Malformed UTF-8 never
 * stops the reading: each bad byte counts as one character.
 */
#include "base/FileEncoding.h"
#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

TEST(FileEncoding, EveryByteReadsAsOneCharacterAndIsWrittenBackAsItself) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // A count of 256 shows that no byte is dropped or merged, although the bytes from 0x80 on take
    // two or three bytes each as UTF-8.
    const std::string text = fromFileEncoding(all);
    EXPECT_EQ(charCount(text), 256u);
    EXPECT_EQ(toFileEncoding(text), all);
    EXPECT_EQ(fromFileEncoding("gel\xF6scht \x80 \x8A\x9F"), "gelöscht € ŠŸ");
    // The five bytes Windows-1252 leaves unassigned stay the C1 controls of the same value.
    EXPECT_EQ(fromFileEncoding("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
}

TEST(FileEncoding, WhatWindows1252CannotHoldIsAQuestionMark) {
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"letters it holds", "Zeit ä ß € „x“", "Zeit \xE4 \xDF \x80 \x84x\x93"},
        {"Greek and Polish", "Ω ł", "? ?"},
        // Beyond U+FFFF a character is two UTF-16 units, and was always two '?'.
        {"beyond 16 bits", "a😀b", "a??b"},
        {"a C1 control Windows-1252 uses for a letter", "\u0080", "?"},
        {"a byte that is no UTF-8", "a\xFF", "a?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toFileEncoding(c.text), c.bytes);
        EXPECT_EQ(fittedToFileEncoding(c.text), fromFileEncoding(c.bytes));
    }
}

TEST(FileEncoding, CompareInFileOrderGoesByTheWindows1252Bytes) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Š is byte 8A and ä is E4, so Š comes first although its code point is the higher one.
    // Characters without a byte sort after ÿ (FF) and still differ from each other, as Ω and ω
    // show; they are not compared as question marks.
    const Case cases[] = {
        {"a", "b", -1}, {"b", "a", 1},  {"", "", 0},    {"ab", "a", 1},   {"a", "ab", -1},
        {"ä", "ä", 0},  {"z", "ä", -1}, {"€", "ä", -1}, {"Š", "ä", -1},   {"Ÿ", "¡", -1},
        {"ä", "b", 1},  {"ÿ", "Ω", -1}, {"Ω", "ω", -1}, {"xä", "xö", -1}, {"äb", "äa", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareInFileOrder(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(Utf8Text, ReadsCharactersAndEveryMalformedByteAsOne) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<char32_t> chars;
    };
    // After a bad byte, reading resumes at the very next one: E2 82 z gives U+FFFD twice and then
    // z, so the z is not swallowed by the sequence cut short.
    const std::vector<Case> cases{
        {"one to four bytes", "a\u00E4\u20AC\U0001F600", {U'a', 0xE4, 0x20AC, 0x1F600}},
        {"the ends of each length",
         "\x7F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
         {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
        {"a lone continuation byte", "a\x80z", {U'a', 0xFFFD, U'z'}},
        {"a sequence cut short", "\xE2\x82z", {0xFFFD, 0xFFFD, U'z'}},
        {"a sequence cut by the end", "z\xC3", {U'z', 0xFFFD}},
        {"an overlong form", "\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"a surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"beyond Unicode", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"Windows-1252 bytes", "gel\xF6scht", {U'g', U'e', U'l', 0xFFFD, U's', U'c', U'h', U't'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char32_t> chars;
        // The loop has no step of its own because nextChar moves pos on; it ends only if malformed
        // bytes advance pos too.
        for (std::size_t pos = 0; pos < c.text.size();)
            chars.push_back(nextChar(c.text, pos));
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(charCount(c.text), c.chars.size());
    }
}

TEST(Utf8Text, WritesAndCutsWholeCharacters) {
    std::string written;
    // These are the limits of each encoded length: up to 7F one byte, up to 7FF two, up to FFFF
    // three, and four beyond that.
    for (char32_t c : {char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                       char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}})
        appendChar(written, c);
    EXPECT_EQ(written, "\x7F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF");

    EXPECT_EQ(leadingChars("äöü", 2), "äö");
    // The count is in characters: these three take 2, 3 and 4 bytes.
    EXPECT_EQ(leadingChars("ä€😀x", 3), "ä€😀");
    EXPECT_EQ(leadingChars("äb", 5), "äb");
    EXPECT_EQ(leadingChars("äb", 0), "");
}
