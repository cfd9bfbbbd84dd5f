#pragma once

#include "timing/TickCounter.h"

// A tick counter the test sets and advances; wraps like the real one.
class FakeTickCounter : public TickCounter {
public:
    explicit FakeTickCounter(std::int32_t start = 1000) : now_(start) {}
    std::int32_t now() const override { return now_; }
    void set(std::int32_t ticks) { now_ = ticks; }
    void advance(std::int32_t ms) { now_ = TickDiff(now_, -ms); }

private:
    std::int32_t now_;
};
