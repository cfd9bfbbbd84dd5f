/*
 * Converts between milliseconds and clock text of the form hours:minutes.seconds,fraction.
 * formatTime builds the full zero-padded text and passes it to trimTimeText, which cuts leading
 * zeros and the separators among them. parseTimeText goes the other way, peeling off the fraction,
 * hours and minutes in turn until only the seconds remain, and gives no value if any part fails.
 */
#include "display/TimeText.h"

namespace {
// Needs a value in 0..99; from 100 on the first character would no longer be a digit.
void appendTwoDigits(std::string& out, std::int32_t value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}
} // namespace

std::string formatTime(std::int32_t ms, int accuracy) {
    if (ms < 0)
        ms = 0;
    // Hundredths, cut off rather than rounded: 62379 ms gives 6237, so 62 s and 1 min, and at
    // accuracy 2 the untrimmed text "00:01.02,37".
    const std::int32_t h = ms / 10;
    const std::int32_t s = h / 100;
    const std::int32_t m = s / 60;
    const std::int32_t hours = m / 60;

    std::string text;
    text.reserve(11);
    // Hours wrap at 100, which keeps the field two digits wide.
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
    // Limits how much is cut, also for an all-zero text, where p is the whole length.
    if (p > kDigitCount - 1)
        p = kDigitCount - 1;
    if (p > text.size())
        p = text.size();
    return std::string(text.substr(p));
}

namespace {
// Digits only, at least one, at most maxDigits.
std::optional<std::int32_t> digits(std::string_view text, std::size_t maxDigits) {
    // The length limit also keeps value from overflowing: the callers allow at most five digits.
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

std::optional<std::int32_t> parseTimeText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::int32_t fraction = 0;
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
        const std::string_view f = text.substr(comma + 1);
        const std::optional<std::int32_t> value = digits(f, 3);
        if (!value)
            return std::nullopt;
        // Scaled to milliseconds by the number of digits: ",4" is 400, ",04" is 40, ",004" is 4.
        fraction = *value * (f.size() == 1 ? 100 : f.size() == 2 ? 10 : 1);
        text = text.substr(0, comma);
    }
    std::optional<std::int32_t> hours = 0;
    const bool withHours = text.find(':') != std::string_view::npos;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        hours = digits(text.substr(0, colon), 2);
        text = text.substr(colon + 1);
        // Hours need both minutes and seconds after them, so "1:30" is refused.
        if (!hours || text.find('.') == std::string_view::npos)
            return std::nullopt;
    }
    std::optional<std::int32_t> minutes = 0;
    const bool withMinutes = text.find('.') != std::string_view::npos;
    if (withMinutes) {
        const std::size_t dot = text.find('.');
        minutes = digits(text.substr(0, dot), 2);
        text = text.substr(dot + 1);
    }
    // Seconds alone may be many ("75" is 1.15,00); after minutes two digits below 60.
    const std::optional<std::int32_t> seconds = digits(text, withMinutes ? 2 : 5);
    // Minutes may reach 99 when no hours precede them: "75.00" passes, "1:75.00" does not.
    if (!minutes || !seconds || (withMinutes && *seconds >= 60) || (withHours && *minutes >= 60))
        return std::nullopt;
    const std::int64_t ms =
        ((static_cast<std::int64_t>(*hours) * 60 + *minutes) * 60 + *seconds) * 1000 + fraction;
    // Exactly 99 hours still passes; the bound also makes the cast below lossless.
    if (ms > 99LL * 3600 * 1000)
        return std::nullopt;
    return static_cast<std::int32_t>(ms);
}
