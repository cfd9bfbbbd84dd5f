#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// Wakes race control when the tick counter reaches a tick (a planned start, the end of a start
// window). The real one sleeps on a thread of its own and hands the call to the UI thread; tests
// use a fake and call race control themselves.
class TickAlarm {
public:
    virtual ~TickAlarm() = default;
    // The call made on the UI thread once the tick set has come; given once, before wakeAt.
    virtual void setHandler(std::function<void()> due) = 0;
    // Replaces the tick set before; none cancels. A tick already past calls at once.
    virtual void wakeAt(std::optional<std::int32_t> tick) = 0;
};
