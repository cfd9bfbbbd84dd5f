#include "platform/SystemTickCounter.h"

#include <time.h>

std::int32_t SystemTickCounter::now() const {
    // CLOCK_BOOTTIME keeps counting while the machine sleeps; the steady clock would not, and a
    // competitor's time would lose the length of the suspend.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

std::int64_t SystemTickCounter::nowMicros() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
