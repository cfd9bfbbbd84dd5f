#pragma once

#include "barrier/SerialLine.h"

#include <cstdint>
#include <optional>

// What the operator sets for the light barrier, as one value: the port, which edge of each line
// means the beam was broken, and the start gate's line. The light barrier owns it; the session
// copies it from and to the stored settings, the settings dialog shows and changes it.
struct BarrierSettings {
    // "COM" n; 0 = no light barrier.
    std::uint8_t port = 0;
    // Which DSR edge means the beam was broken: 0 the line going on, 1 going off ("Algorithmus"
    // Ein / Aus in the settings dialog); any other value triggers nothing, and a negative one
    // also locks the dialog's port list.
    std::int32_t polarity = 0;
    // The start gate's line beside DSR (CTS, DCD or RI); none: DSR starts or stops as the LEDs
    // say. Takes effect at the port's next open.
    std::optional<ModemLine> startLine;
    // Which edge of the start line means the beam was broken, as polarity for DSR.
    std::int32_t startPolarity = 0;

    bool operator==(const BarrierSettings&) const = default;
};

// The start gate's lines numbered as the settings file stores them and the settings dialog lists
// them: 0 none ("keine"), 1 CTS, 2 DCD, 3 RI. Any other number names no line.
constexpr std::optional<ModemLine> startLineNumbered(std::int32_t number) {
    switch (number) {
    case 1:
        return ModemLine::Cts;
    case 2:
        return ModemLine::Dcd;
    case 3:
        return ModemLine::Ring;
    default:
        return std::nullopt;
    }
}

// The number of a start line, 0 for none (DSR, the finish line, is none as well).
constexpr std::int32_t startLineNumber(std::optional<ModemLine> line) {
    if (!line)
        return 0;
    switch (*line) {
    case ModemLine::Cts:
        return 1;
    case ModemLine::Dcd:
        return 2;
    case ModemLine::Ring:
        return 3;
    case ModemLine::Dsr:
        break;
    }
    return 0;
}
