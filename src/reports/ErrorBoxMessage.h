#pragma once

#include <string>

// An error the operator must see in a box with an error symbol and one "OK" button. The reports
// model only builds it; the window shows it. Both texts are UTF-8, a line break in the text is
// "\r".
struct ErrorBoxMessage {
    std::string caption;
    std::string text;

    bool operator==(const ErrorBoxMessage&) const = default;
};
