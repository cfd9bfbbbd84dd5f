#pragma once

#include "barrier/SerialLine.h"

#include <array>
#include <cstdint>
#include <vector>

// One change of the light barrier's DSR line, as the port's thread saw it: the tick of the
// moment it was seen and the modem-status word the line went to.
struct LineEdge {
    std::int32_t tick = 0;
    std::uint32_t status = 0;

    bool dsrOn() const { return (status & ModemStatus::kDsrOn) != 0; }
    bool operator==(const LineEdge&) const = default;
};

// At most this many edges are made of one wake-up; a bouncing contact that changed more often
// in that time still ends on the right level, and the lock-out swallows the rest anyway.
inline constexpr int kMaxEdgesPerWake = 16;

// At most kMaxEdgesPerWake statuses, without allocating: the port's thread makes them.
struct DsrEdges {
    std::array<std::uint32_t, kMaxEdgesPerWake> status{};
    int count = 0;

    std::vector<std::uint32_t> list() const { return {status.begin(), status.begin() + count}; }
};

// The statuses of the DSR edges that lead from previous to now, oldest first, given how often
// the driver counted DSR change. The count must agree with the levels (an odd count changes
// the level); where it does not (a driver that counts oddly), the count nearest to it that
// does is taken, never inventing a pulse the levels do not show. The edges between carry the
// other lines of now.
DsrEdges dsrEdgeStatuses(std::uint32_t previous, std::uint32_t now, int dsrChanges);
