#pragma once

#include <cstdint>

// Windows colour value 0x00BBGGRR (red in the lowest byte). System colours carry the high bit,
// as the settings file and the report colours are stored in this form.
using Color = std::uint32_t;

namespace Colors {
inline constexpr Color Black = 0x000000;
inline constexpr Color White = 0xFFFFFF;
inline constexpr Color Silver = 0xC0C0C0;
inline constexpr Color Yellow = 0x00FFFF;
inline constexpr Color Green = 0x008000;
inline constexpr Color Lime = 0x00FF00;
inline constexpr Color Red = 0x0000FF;
inline constexpr Color Blue = 0xFF0000;
inline constexpr Color DarkGray = 0x404040;
inline constexpr Color ButtonShadow = 0x80000010;
inline constexpr Color ButtonFace = 0x8000000F;

inline constexpr bool isSystemColor(Color c) {
    return (c & 0x80000000u) != 0;
}
inline constexpr int red(Color c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int green(Color c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int blue(Color c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
} // namespace Colors
