#pragma once

#include "barrier/SerialLine.h"

#include <array>
#include <cstdint>
#include <vector>

// One change of a light-barrier line, as the port's thread saw it: the tick of the moment it
// was seen, the line that changed and the modem-status word it went to.
struct LineEdge {
    std::int32_t tick = 0;
    std::uint32_t status = 0;
    ModemLine line = ModemLine::Dsr;

    // The level of the line that changed.
    bool on() const { return (status & modemBit(line)) != 0; }
    bool dsrOn() const { return (status & ModemStatus::kDsrOn) != 0; }
    bool operator==(const LineEdge&) const = default;
};

// At most this many edges of one line are made of one wake-up; a bouncing contact that changed
// more often in that time still ends on the right level, and the lock-out swallows the rest
// anyway.
inline constexpr int kMaxEdgesPerWake = 16;

// The edges of one wake-up, without allocating: the port's thread makes them.
struct WakeEdges {
    struct Edge {
        ModemLine line = ModemLine::Dsr;
        std::uint32_t status = 0;
        bool operator==(const Edge&) const = default;
    };
    std::array<Edge, 2 * kMaxEdgesPerWake> edges{};
    int count = 0;

    std::vector<Edge> list() const { return {edges.begin(), edges.begin() + count}; }
};

// The edges that lead from previous to now on the watched lines (at most two, in the order
// given: the finish line first), given how often the driver counted each line's changes. A
// line's count must agree with its levels (an odd count changes the level); where it does not
// (a driver that counts oddly), the count nearest to it that does is taken, never inventing a
// pulse the levels do not show. RI is the exception: a UART counts only the end of a ring
// pulse, so an odd count at an unchanged level is a whole pulse. Each edge's status changes
// only its own line from the one before; the lines nobody watches read as now.
WakeEdges lineEdges(std::uint32_t previous, std::uint32_t now,
                    const SerialLine::LineChanges& counted, const std::vector<ModemLine>& watched);
