#pragma once

#include <cstdint>

// The system's millisecond tick counter as a signed 32-bit reading. Durations are differences of
// two readings in wrapping 32-bit arithmetic (tickDiff), right while they stay below 2^31 ms.
class TickCounter {
public:
    virtual ~TickCounter() = default;
    virtual std::int32_t now() const = 0;
    // The same clock in microseconds, not wrapped: its milliseconds cut to 32 bits are now().
    // For the pages' clock, which follows it to a fraction of a millisecond.
    virtual std::int64_t nowMicros() const {
        return static_cast<std::int64_t>(static_cast<std::uint32_t>(now())) * 1000;
    }
};

inline std::int32_t tickDiff(std::int32_t later, std::int32_t earlier) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) -
                                     static_cast<std::uint32_t>(earlier));
}
