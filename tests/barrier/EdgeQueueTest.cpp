#include "barrier/EdgeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {
LineEdge edge(std::int32_t n) {
    return {n, static_cast<std::uint32_t>(n % 2 == 0 ? ModemStatus::kDsrOn : 0)};
}
} // namespace

// A window that gets to nothing for longer than the ring holds: the edges spill over, and all
// come out in the order they went in, also when the producer goes on while the consumer drains.
TEST(EdgeQueue, NothingIsLostOrReorderedBeyondTheRing) {
    auto queue = std::make_unique<EdgeQueue>();
    const std::int32_t first = static_cast<std::int32_t>(EdgeQueue::kCapacity) * 2 + 17;
    for (std::int32_t i = 0; i < first; ++i)
        queue->push(edge(i));
    std::int32_t expected = 0;
    for (int i = 0; i < 100; ++i) {
        const auto e = queue->pop();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->tick, expected++);
    }
    // More while the spilled ones are still there: they go behind them.
    for (std::int32_t i = first; i < first + 50; ++i)
        queue->push(edge(i));
    while (const auto e = queue->pop())
        EXPECT_EQ(*e, edge(expected++));
    EXPECT_EQ(expected, first + 50);
    // Once drained, the ring takes edges again.
    queue->push(edge(7));
    EXPECT_EQ(queue->pop(), edge(7));
    EXPECT_EQ(queue->pop(), std::nullopt);
}

TEST(EdgeQueue, OneProducerAndOneConsumerOnTheirOwnThreads) {
    auto queue = std::make_unique<EdgeQueue>();
    constexpr std::int32_t kEdges = 200000;
    std::thread producer([&] {
        for (std::int32_t i = 0; i < kEdges; ++i)
            queue->push(edge(i));
    });
    std::int32_t expected = 0;
    bool inOrder = true;
    while (expected < kEdges) {
        if (const auto e = queue->pop()) {
            inOrder = inOrder && *e == edge(expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue->pop(), std::nullopt);
}
