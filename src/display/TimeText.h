#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Time format: 2 = hundredths, 1 = tenths, 0 = whole seconds.
inline constexpr int kDefaultAccuracy = 2;
inline constexpr int kDigitCount = 8;

// The text of a duration as the protocol stores it, e.g. "0,05", "1.01,00", "1:00.00,00".
// Accuracy above 2 formats as 2, below 0 as 0. A negative duration (only after a tick counter
// wrap or with start ticks from an earlier run) formats as 0, the same as the clocks show it.
std::string formatTime(std::int32_t ms, int accuracy);

// Cuts the characters before the first significant digit, at most seven of them.
std::string trimTimeText(std::string_view text);
