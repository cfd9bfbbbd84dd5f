#pragma once

#include <string>

// The text of the application's error report: the error's text with a full stop appended when
// it does not end in one.
inline std::string errorReportText(std::string message) {
    if (message.empty() || message.back() != '.')
        message.push_back('.');
    return message;
}
