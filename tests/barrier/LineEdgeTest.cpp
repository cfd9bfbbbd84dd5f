#include "barrier/LineEdge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr std::uint32_t kDsr = ModemStatus::kDsrOn;
constexpr std::uint32_t kCts = ModemStatus::kCtsOn;
} // namespace

TEST(dsrEdgeStatuses, FollowTheCountAndEndOnTheLevelNow) {
    struct Case {
        const char* name;
        std::uint32_t previous;
        std::uint32_t now;
        int count;
        std::vector<std::uint32_t> edges;
    };
    const Case cases[] = {
        {"one rise", 0, kDsr, 1, {kDsr}},
        {"one fall", kDsr, 0, 1, {0}},
        {"pulse", 0, 0, 2, {kDsr, 0}},
        {"gap in the beam", kDsr, kDsr, 2, {0, kDsr}},
        {"three changes", 0, kDsr, 3, {kDsr, 0, kDsr}},
        {"other lines come from now", kCts, kCts, 2, {kDsr | kCts, kCts}},
        {"no change", kDsr, kDsr, 0, {}},
        {"CTS only", 0, kCts, 0, {}},
        // Counts that do not fit the levels: the nearest count that does, inventing no pulse.
        {"level moved, nothing counted", 0, kDsr, 0, {kDsr}},
        {"level moved, two counted", 0, kDsr, 2, {kDsr}},
        {"level kept, one counted", kDsr, kDsr, 1, {}},
        {"negative count", 0, kDsr, -3, {kDsr}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dsrEdgeStatuses(c.previous, c.now, c.count).list(), c.edges) << c.name;
}

TEST(dsrEdgeStatuses, ABouncingContactIsCappedOnTheRightLevel) {
    const auto odd = dsrEdgeStatuses(0, kDsr, 1001).list();
    ASSERT_EQ(odd.size(), static_cast<std::size_t>(kMaxEdgesPerWake - 1));
    EXPECT_EQ(odd.front(), kDsr);
    EXPECT_EQ(odd.back(), kDsr);
    const auto even = dsrEdgeStatuses(kDsr, kDsr, 1000).list();
    ASSERT_EQ(even.size(), static_cast<std::size_t>(kMaxEdgesPerWake));
    EXPECT_EQ(even.front(), 0u);
    EXPECT_EQ(even.back(), kDsr);
}
