#pragma once

#include "barrier/LineEdge.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

// The edges the port's thread has seen and the UI thread has not yet handled, in order. One
// producer (the port's thread) and one consumer (the UI thread). The producer never waits for a
// lock the consumer may hold while the ring has room: a UI thread preempted on a busy machine
// must not hold up the thread that stamps the next edge. Only when the ring is full (the window
// has not got to 4,096 edges) do edges spill into a locked list, so that none is lost.
class EdgeQueue {
public:
    static constexpr std::uint32_t kCapacity = 4096;

    // Producer only.
    void push(const LineEdge& edge) {
        if (!spilled_.load(std::memory_order_acquire)) {
            const std::uint32_t head = head_.load(std::memory_order_relaxed);
            const std::uint32_t tail = tail_.load(std::memory_order_acquire);
            if (head - tail < kCapacity) {
                ring_[head % kCapacity] = edge;
                head_.store(head + 1, std::memory_order_release);
                return;
            }
        }
        std::lock_guard lk(spillMutex_);
        spill_.push_back(edge);
        spilled_.store(true, std::memory_order_release);
    }

    // Consumer only.
    std::optional<LineEdge> pop() {
        const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail != head_.load(std::memory_order_acquire)) {
            const LineEdge edge = ring_[tail % kCapacity];
            tail_.store(tail + 1, std::memory_order_release);
            return edge;
        }
        if (!spilled_.load(std::memory_order_acquire))
            return std::nullopt;
        // Everything in the ring came before the first spilled edge.
        std::lock_guard lk(spillMutex_);
        if (spill_.empty())
            return std::nullopt;
        const LineEdge edge = spill_.front();
        spill_.pop_front();
        if (spill_.empty())
            spilled_.store(false, std::memory_order_release);
        return edge;
    }

private:
    std::array<LineEdge, kCapacity> ring_{};
    std::atomic<std::uint32_t> head_{0}; // next slot the producer writes
    std::atomic<std::uint32_t> tail_{0}; // next slot the consumer reads
    std::mutex spillMutex_;
    std::deque<LineEdge> spill_;
    std::atomic<bool> spilled_{false};
};
