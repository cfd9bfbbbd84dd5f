#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Time format: 2 = hundredths, 1 = tenths, 0 = whole seconds.
inline constexpr int kDefaultAccuracy = 2;
inline constexpr int kDigitCount = 8;

// The text of a duration as the protocol stores it, e.g. "0,05", "1.01,00", "1:00.00,00".
// Accuracy above 2 formats as 2, below 0 as 0. A negative duration (only after a tick counter
// wrap or with start ticks from an earlier run) formats as 0, the same as the clocks show it.
std::string formatTime(std::int32_t ms, int accuracy);

// The duration a typed time text stands for, in the protocol's format: "58,91", "1.02,37",
// "1:02.03,4", "75" (seconds); up to three digits after the comma, seconds below 60 where
// minutes are given and minutes below 60 where hours are. Spaces around it are ignored. None for
// anything else.
std::optional<std::int32_t> parseTimeText(std::string_view text);

// Cuts the characters before the first significant digit, at most seven of them.
std::string trimTimeText(std::string_view text);
