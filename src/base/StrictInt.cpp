/*
 * Turns text into 32-bit integers in one left-to-right pass that tryStrToInt makes, with hexDigit
 * valuing the digits of both bases; strToInt only swaps its empty result for an exception.
 */
#include "base/StrictInt.h"

#include "base/RaceTimerError.h"

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> tryStrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects empty text and a bare sign or prefix such as "-" or "$".
    if (i == text.size())
        return std::nullopt;
    // The magnitude may reach 2^31 for a negative number.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        // hexDigit accepts letters whatever the base, so d >= base is what rejects "1A" as a
        // decimal.
        if (d < 0 || d >= base)
            return std::nullopt;
        value = value * base + d;
        // Checked after each digit, so value never exceeds the limit before the next
        // multiplication and 64 bits suffice for text of any length.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t strToInt(std::string_view text) {
    if (auto v = tryStrToInt(text))
        return *v;
    throw RaceTimerError("'" + std::string(text) + "' is not a valid integer value");
}

std::string intToStr(std::int32_t value) {
    return std::to_string(value);
}
