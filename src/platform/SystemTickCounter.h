#pragma once

#include "timing/TickCounter.h"

// Milliseconds since boot, counting on through a suspend, truncated to signed 32 bits.
class SystemTickCounter : public TickCounter {
public:
    std::int32_t now() const override;
    std::int64_t nowMicros() const override;
};
