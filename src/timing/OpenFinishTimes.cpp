/*
 * Takes finish times out of the open list and puts them back by tick, with the front of the vector
 * standing for the oldest.
 */
#include "timing/OpenFinishTimes.h"

#include "timing/TickCounter.h"

#include <algorithm>

std::optional<std::int32_t> OpenFinishTimes::oldest() const {
    if (ticks_.empty())
        return std::nullopt;
    return ticks_.front();
}

bool OpenFinishTimes::remove(std::int32_t tick) {
    const auto it = std::find(ticks_.begin(), ticks_.end(), tick);
    if (it == ticks_.end())
        return false;
    ticks_.erase(it);
    return true;
}

void OpenFinishTimes::insertByTick(std::int32_t tick) {
    // Wrapping differences: a race may run across the counter's wrap.
    const auto later = std::find_if(ticks_.begin(), ticks_.end(),
                                    [tick](std::int32_t t) { return tickDiff(t, tick) > 0; });
    // A tick equal to one already there goes behind it; without a later one the insertion is at
    // the end.
    ticks_.insert(later, tick);
}
