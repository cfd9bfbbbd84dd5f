#pragma once

#include "timing/TickCounter.h"

#include <cstdint>

// A light barrier's lock-out: for kMs from the tick that armed it, a trigger is ignored.
// Decided by the edges' own ticks, however late they are handled.
class Lockout {
public:
    static constexpr std::int32_t kMs = 50;

    // Armed at tick unless it already runs at that tick.
    void armAt(std::int32_t tick) {
        if (lockedAt(tick))
            return;
        armed_ = true;
        tick_ = tick;
    }
    // An edge seen before the arming tick happened before the trigger that armed it: it is
    // decided as if it had been handled in its turn.
    bool lockedAt(std::int32_t tick) const {
        const std::int32_t since = tickDiff(tick, tick_);
        return armed_ && since >= 0 && since < kMs;
    }

private:
    bool armed_ = false; // ever armed
    std::int32_t tick_ = 0;
};
