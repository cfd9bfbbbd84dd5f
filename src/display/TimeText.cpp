/*
 * Builds the full fixed-width text first and then cuts its leading zeros, so 65000 ms becomes
 * "00:01.05,00" and then "1.05,00".
 */
#include "display/TimeText.h"

namespace {
// value must be 0..99, otherwise the characters are no digits.
void appendTwoDigits(std::string& out, std::int32_t value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}
} // namespace

std::string formatTime(std::int32_t ms, int accuracy) {
    if (ms < 0)
        ms = 0;
    const std::int32_t h = ms / 10;
    const std::int32_t s = h / 100;
    const std::int32_t m = s / 60;
    const std::int32_t hours = m / 60;

    std::string text;
    text.reserve(11);
    // Hours wrap at 100 to keep two digits.
    appendTwoDigits(text, hours % 100);
    text.push_back(':');
    appendTwoDigits(text, m % 60);
    text.push_back('.');
    appendTwoDigits(text, s % 60);
    if (accuracy == 1) {
        text.push_back(',');
        text.push_back(static_cast<char>('0' + (h / 10) % 10));
    } else if (accuracy > 1) {
        text.push_back(',');
        appendTwoDigits(text, h % 100);
    }
    return trimTimeText(text);
}

std::string trimTimeText(std::string_view text) {
    std::size_t p = text.find_first_of("123456789");
    if (p == std::string_view::npos)
        p = text.size();
    // The cap leaves the seconds units standing: zero gives "0,00" from "00:00.00,00", and "0"
    // when there is no fraction.
    if (p > kDigitCount - 1)
        p = kDigitCount - 1;
    if (p > text.size())
        p = text.size();
    return std::string(text.substr(p));
}
