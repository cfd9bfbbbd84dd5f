/*
 * Keeps one pending wake-up on a single-shot timer; each new tick replaces the last.
 */
#include "app/TimerTickAlarm.h"

#include "timing/TickCounter.h"

#include <algorithm>

TimerTickAlarm::TimerTickAlarm(const TickCounter& ticks) : ticks_(ticks) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

void TimerTickAlarm::wakeAt(std::optional<std::int32_t> tick) {
    at_ = tick;
    timer_.stop();
    // A tick already past waits 0 ms, so the handler still runs from the event loop.
    if (at_)
        timer_.start(std::max<std::int32_t>(0, tickDiff(*at_, ticks_.now())));
}

void TimerTickAlarm::fire() {
    if (!at_)
        return;
    if (const std::int32_t rest = tickDiff(*at_, ticks_.now()); rest > 0) {
        timer_.start(rest);
        return;
    }
    // Cleared before the call, so a tick the handler sets through wakeAt survives.
    at_.reset();
    if (due_)
        due_();
}
