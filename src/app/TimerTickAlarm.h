#pragma once

#include "timing/TickAlarm.h"

#include <QTimer>

class TickCounter;

// The alarm on the UI thread's own timer, over any tick counter: the session's when it is given
// none (the tests). A timer that fires early waits the rest; one that fires late calls late.
class TimerTickAlarm final : public TickAlarm {
public:
    explicit TimerTickAlarm(const TickCounter& ticks);
    void setHandler(std::function<void()> due) override { due_ = std::move(due); }
    void wakeAt(std::optional<std::int32_t> tick) override;

private:
    void fire();
    const TickCounter& ticks_;
    QTimer timer_;
    std::optional<std::int32_t> at_;
    std::function<void()> due_;
};
