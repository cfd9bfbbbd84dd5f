#pragma once

#include <cstdint>

// Windows colour value 0x00BBGGRR (red in the lowest byte). System colours carry the high bit,
// as the settings file and the report colours are stored in this form.
using TColor = std::uint32_t;

namespace Colors {
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clDarkGray = 0x404040;
inline constexpr TColor clBtnShadow = 0x80000010;
inline constexpr TColor clBtnFace = 0x8000000F;

inline constexpr bool isSystemColor(TColor c) {
    return (c & 0x80000000u) != 0;
}
inline constexpr int red(TColor c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int green(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int blue(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
} // namespace Colors
