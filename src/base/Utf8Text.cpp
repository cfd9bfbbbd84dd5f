/*
 * Decodes and encodes UTF-8 one character at a time. nextChar is the only decoder: charCount and
 * leadingChars step through a text with it, so both count a malformed byte as one character, and a
 * cut never falls inside a well-formed sequence. appendChar is the way back from a code point to
 * bytes.
 */
#include "base/Utf8Text.h"

#include <algorithm>

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}
} // namespace

// pos must be below text.size(), as the first byte is read unchecked.
char32_t nextChar(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    std::size_t extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards only values beyond Unicode, so
    // they fall through to the replacement like a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        c = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        c = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        c = lead & 0x07u;
        least = 0x10000;
    } else {
        return kReplacement;
    }
    // pos is already past the lead byte and moves on only after full success. A failure therefore
    // costs one byte, and the bytes after it are read afresh.
    if (text.size() - pos < extra)
        return kReplacement;
    for (std::size_t i = 0; i < extra; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(b))
            return kReplacement;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = c << 6 | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and values beyond Unicode are no characters.
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return kReplacement;
    pos += extra;
    return c;
}

std::size_t charCount(std::string_view text) {
    // In pure ASCII bytes and characters are the same number, so no decoding is needed.
    if (std::all_of(text.begin(), text.end(),
                    [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
        return text.size();
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count)
        nextChar(text, pos);
    return count;
}

std::string_view leadingChars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (; count > 0 && pos < text.size(); --count)
        nextChar(text, pos);
    return text.substr(0, pos);
}

// The value is encoded unchecked; a surrogate passed here would give bytes that nextChar does not
// accept.
void appendChar(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
