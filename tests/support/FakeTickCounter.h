#pragma once

#include "timing/TickCounter.h"

#include <atomic>
#include <chrono>

// A tick counter the test sets and advances; wraps like the real one. A serial port's event
// thread may read it while the test moves it on. Following the real time (followRealTime), it
// runs on from where it was set as a real clock does, in µs, and set and advance move it on
// from there: for a browser that follows the program's clock.
class FakeTickCounter : public TickCounter {
public:
    explicit FakeTickCounter(std::int32_t start = 1000) : now_(start) {}
    std::int32_t now() const override {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMicros() / 1000));
    }
    std::int64_t nowMicros() const override {
        const std::int64_t base =
            static_cast<std::int64_t>(static_cast<std::uint32_t>(now_.load())) * 1000;
        const std::int64_t from = followedFrom_.load();
        return from < 0 ? base : base + (steadyMicros() - from);
    }
    void set(std::int32_t ticks) {
        now_ = ticks;
        if (followedFrom_.load() >= 0)
            followedFrom_ = steadyMicros();
    }
    void advance(std::int32_t ms) { set(tickDiff(now(), -ms)); }
    void followRealTime() {
        if (followedFrom_.load() < 0)
            followedFrom_ = steadyMicros();
    }

private:
    static std::int64_t steadyMicros() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::atomic<std::int32_t> now_;
    std::atomic<std::int64_t> followedFrom_{-1};
};
