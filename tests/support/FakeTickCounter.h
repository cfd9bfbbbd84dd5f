#pragma once

#include "timing/TickCounter.h"

#include <atomic>

// A tick counter the test sets and advances; wraps like the real one. A serial port's event
// thread may read it while the test moves it on.
class FakeTickCounter : public TickCounter {
public:
    explicit FakeTickCounter(std::int32_t start = 1000) : now_(start) {}
    std::int32_t now() const override { return now_.load(); }
    void set(std::int32_t ticks) { now_ = ticks; }
    void advance(std::int32_t ms) { now_ = tickDiff(now_.load(), -ms); }

private:
    std::atomic<std::int32_t> now_;
};
