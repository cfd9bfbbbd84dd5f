/*
 * Converts between UTF-8 texts and Windows-1252 bytes, and compares UTF-8 texts in the order of
 * those bytes. toUnicode and toByte are the two directions of the kHigh mapping. The comparison
 * ranks characters through fileOrder, so it needs no converted copies.
 */
#include "base/FileEncoding.h"

#include "base/Utf8Text.h"

#include <algorithm>
#include <optional>

namespace {
// 0x80..0x9F; 0 marks the five unassigned bytes, which map to the C1 control of the same value.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t toUnicode(unsigned char b) {
    if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0)
        return kHigh[b - 0x80];
    return b;
}

std::optional<unsigned char> toByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0))
        return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// U+20AC ranks as 0x80 and so comes before U+00E9. A character without a byte gets 0x100 added,
// which puts it behind all bytes, in code point order.
char32_t fileOrder(char32_t c) {
    const std::optional<unsigned char> b = toByte(c);
    return b ? *b : 0x100 + c;
}
} // namespace

std::string fromFileEncoding(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes)
        appendChar(out, toUnicode(static_cast<unsigned char>(b)));
    return out;
}

std::string toFileEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextChar(text, pos);
        // A character above 0xFFFF becomes two '?', one for each of its UTF-16 units, as toCp1252
        // does.
        if (const std::optional<unsigned char> b = toByte(c))
            out.push_back(static_cast<char>(*b));
        else
            out.append(c > 0xFFFF ? 2 : 1, '?');
    }
    return out;
}

std::string fittedToFileEncoding(std::string_view text) {
    return fromFileEncoding(toFileEncoding(text));
}

int compareInFileOrder(std::string_view a, std::string_view b) {
    // Equal leading bytes are equal characters: the order is decided where the texts first
    // differ, from the start of the character there. Sorting a long protocol compares often.
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    if (same == a.size() && same == b.size())
        return 0;
    std::size_t pa = same;
    // When one text is the beginning of the other, same is the shorter one's end; only the longer
    // one can be indexed there.
    const std::string_view longer = pa < a.size() ? a : b;
    // Steps back over UTF-8 continuation bytes: C3 A9 and C3 A8 differ at index 1, but their
    // character starts at 0. The bytes before same are equal, so the start holds for both texts.
    while (pa > 0 && (static_cast<unsigned char>(longer[pa]) & 0xC0u) == 0x80u)
        --pa;
    std::size_t pb = pa;
    if (pa < a.size() && pa < b.size()) {
        // Two ASCII bytes are their own ranks and are known to differ here, so nothing needs
        // decoding.
        const auto ua = static_cast<unsigned char>(a[pa]);
        const auto ub = static_cast<unsigned char>(b[pb]);
        if (ua < 0x80 && ub < 0x80)
            return ua < ub ? -1 : 1;
    }
    while (pa < a.size() && pb < b.size()) {
        const char32_t ca = fileOrder(nextChar(a, pa));
        const char32_t cb = fileOrder(nextChar(b, pb));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // At least one text has ended without a difference in rank; the one with characters left sorts
    // later, "ab" before "abc".
    if (pa < a.size())
        return 1;
    return pb < b.size() ? -1 : 0;
}
