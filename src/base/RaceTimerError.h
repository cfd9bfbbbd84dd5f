#pragma once

#include <stdexcept>
#include <string>

// The one error type that event handlers let escape. The Qt event boundary turns it into the
// application's error report (message box, caption = application title, full stop appended).
class RaceTimerError : public std::runtime_error {
public:
    explicit RaceTimerError(const std::string& message) : std::runtime_error(message) {}
};
