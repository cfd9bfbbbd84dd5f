#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The finish line's beam breaks that no competitor has been given yet ("offene Zielzeiten"):
// each one the tick the port stamped on its edge, oldest first. A plain value: race control owns
// it, the recovery file and the live pages read a copy.
class OpenFinishTimes {
public:
    bool empty() const { return ticks_.empty(); }
    std::size_t size() const { return ticks_.size(); }
    const std::vector<std::int32_t>& ticks() const { return ticks_; }
    std::int32_t at(std::size_t index) const { return ticks_.at(index); }
    std::optional<std::int32_t> oldest() const;

    // Newest last, whatever its tick: the order is the order the edges came in.
    void add(std::int32_t tick) { ticks_.push_back(tick); }
    // Back among the others where its tick puts it (before the first one later than it).
    void insertByTick(std::int32_t tick);
    // Removes the oldest open time with this tick; false when there is none.
    bool remove(std::int32_t tick);
    void clear() { ticks_.clear(); }

    bool operator==(const OpenFinishTimes&) const = default;

private:
    std::vector<std::int32_t> ticks_;
};
