/*
 * Builds one field in two steps, the apostrophe that beginsLikeFormula calls for and then the
 * quoting, looking at single bytes only.
 */
#include "base/CsvField.h"

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optional sign, then digit groups joined by single ".", "," or ":".
bool isNumberOrTime(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // True where a digit must come next, at the start and after a separator: "1.02,37" passes,
    // while "1..2", "5:" and an empty text fail.
    bool digitDue = true;
    for (const char c : text) {
        if (isDigit(c))
            digitDue = false;
        else if ((c == '.' || c == ',' || c == ':') && !digitDue)
            digitDue = true;
        else
            return false;
    }
    return !digitDue;
}

bool beginsLikeFormula(std::string_view text) {
    if (text.empty())
        return false;
    switch (text.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r':
        return true;
    case '+':
    case '-':
        return text != "-" && !isNumberOrTime(text);
    default:
        return false;
    }
}
} // namespace

std::string csvField(std::string_view text) {
    std::string field;
    // The apostrophe goes in before the quoting so that it lands inside the quotes: =a;b becomes
    // "'=a;b".
    if (beginsLikeFormula(text))
        field += '\'';
    field += text;
    if (field.find_first_of(";\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}
