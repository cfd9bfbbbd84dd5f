#pragma once

#include "display/ClockFace.h"

#include <QRect>

#include <array>

// Where the clock panel and its cells stand, in pixels. Cell positions are relative to the
// panel.
namespace ClockLayout {
inline constexpr int kOwnerWidth = 446;
inline constexpr int kOwnerHeight = 237;
inline constexpr int kPanelHeight = 242;
inline constexpr int kBevelWidth = 5;
inline constexpr int kDigitWidth = 45;
inline constexpr int kDigitHeight = 89;
inline constexpr int kDigitThickness = 5;
inline constexpr int kDigitSeparation = 1;
inline constexpr int kSeparatorWidth = 25;
inline constexpr int kSeparatorHeight = 81;
inline constexpr int kUnitHeight = 22;

// Where the panel and the fraction's unit label stand in one time format.
struct FormatLayout {
    int panelWidth;
    int panelLeft; // centred in the owner
    int unitLeft;  // unused where the format hides the label
};

// Indexed by the accuracy: whole seconds up to the seconds' comma, tenths up to the
// hundredths, hundredths over the whole owner.
inline constexpr std::array<FormatLayout, ClockFace::kFormatCount> kFormats = {{
    {325, 60, 0},
    {397, 24, 346},
    {446, 0, 366},
}};

struct CellPlace {
    int left;
    int top;
    int width;
    int height;
};

// In the order of ClockElement. The fraction's unit label stands here for hundredths.
inline constexpr std::array<CellPlace, kClockElementCount> kCells = {{
    {8, 11, kDigitWidth, kDigitHeight},
    {61, 11, kSeparatorWidth, kSeparatorHeight},
    {88, 11, kDigitWidth, kDigitHeight},
    {136, 11, kDigitWidth, kDigitHeight},
    {192, 41, kSeparatorWidth, kSeparatorHeight},
    {216, 11, kDigitWidth, kDigitHeight},
    {264, 11, kDigitWidth, kDigitHeight},
    {320, 41, kSeparatorWidth, kSeparatorHeight},
    {344, 11, kDigitWidth, kDigitHeight},
    {392, 11, kDigitWidth, kDigitHeight},
    {12, 106, 36, kUnitHeight},
    {116, 106, 39, kUnitHeight},
    {244, 106, 40, kUnitHeight},
    {366, 106, 49, kUnitHeight},
    {8, 136, kDigitWidth, kDigitHeight},
    {61, 136, kSeparatorWidth, kSeparatorHeight},
    {88, 136, kDigitWidth, kDigitHeight},
    {136, 136, kDigitWidth, kDigitHeight},
    {192, 166, kSeparatorWidth, kSeparatorHeight},
    {216, 136, kDigitWidth, kDigitHeight},
    {264, 136, kDigitWidth, kDigitHeight},
    {320, 166, kSeparatorWidth, kSeparatorHeight},
    {344, 136, kDigitWidth, kDigitHeight},
    {392, 136, kDigitWidth, kDigitHeight},
}};

inline QRect panelRect(const ClockFace& face) {
    const FormatLayout& f = kFormats[static_cast<std::size_t>(face.panelFormat())];
    return QRect(f.panelLeft, 0, f.panelWidth, kPanelHeight);
}

inline QRect cellRect(const ClockFace& face, ClockElement e) {
    const CellPlace& c = kCells[static_cast<std::size_t>(e)];
    const int left = e == ClockElement::HundredthsUnit
                         ? kFormats[static_cast<std::size_t>(face.unitLabelFormat())].unitLeft
                         : c.left;
    return QRect(left, c.top, c.width, c.height);
}
} // namespace ClockLayout
