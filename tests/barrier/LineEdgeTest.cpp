/*
 * Checks how lineEdges turns two modem status words and a change count per line into an ordered
 * list of edges, each naming a line and the status word after it. The cases sit in tables of
 * previous status, current status, counts and expected edges. The tests that watch DSR alone go
 * through dsrStatuses, which keeps just the status words; the last test compares whole edges,
 * because there the line and the order matter too.
 */
#include "barrier/LineEdge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr std::uint32_t kDsr = ModemStatus::kDsrOn;
constexpr std::uint32_t kCts = ModemStatus::kCtsOn;
constexpr std::uint32_t kDcd = ModemStatus::kRlsdOn;
constexpr std::uint32_t kRing = ModemStatus::kRingOn;

// Arguments run DSR, CTS, DCD, ring, so counts(0, 0, 1) is one DCD change. All four are written,
// so a line left out counts as zero.
SerialLine::LineChanges counts(int dsr, int cts = 0, int dcd = 0, int ring = 0) {
    SerialLine::LineChanges c;
    c.of(ModemLine::Dsr) = dsr;
    c.of(ModemLine::Cts) = cts;
    c.of(ModemLine::Dcd) = dcd;
    c.of(ModemLine::Ring) = ring;
    return c;
}

std::vector<std::uint32_t> dsrStatuses(std::uint32_t previous, std::uint32_t now, int count) {
    std::vector<std::uint32_t> statuses;
    for (const WakeEdges::Edge& e : lineEdges(previous, now, counts(count), {ModemLine::Dsr}).list()) {
        EXPECT_EQ(e.line, ModemLine::Dsr);
        statuses.push_back(e.status);
    }
    return statuses;
}
} // namespace

TEST(lineEdges, DsrAloneFollowsTheCountAndEndsOnTheLevelNow) {
    struct Case {
        const char* name;
        std::uint32_t previous;
        std::uint32_t now;
        int count;
        std::vector<std::uint32_t> edges;
    };
    // A level that moved needs an odd number of edges, one that stayed an even number. A count of
    // the wrong parity drops by one: 2 with a moved level gives one edge, 1 with a kept level
    // gives none. Zero or a negative count with a moved level still gives one.
    const Case cases[] = {
        {"one rise", 0, kDsr, 1, {kDsr}},
        {"one fall", kDsr, 0, 1, {0}},
        {"pulse", 0, 0, 2, {kDsr, 0}},
        {"gap in the beam", kDsr, kDsr, 2, {0, kDsr}},
        {"three changes", 0, kDsr, 3, {kDsr, 0, kDsr}},
        {"other lines come from now", kCts, kCts, 2, {kDsr | kCts, kCts}},
        {"an unwatched line moved with it", 0, kDsr | kCts, 1, {kDsr | kCts}},
        {"no change", kDsr, kDsr, 0, {}},
        {"CTS only", 0, kCts, 0, {}},
        // Counts that do not fit the levels: the nearest count that does, inventing no pulse.
        {"level moved, nothing counted", 0, kDsr, 0, {kDsr}},
        {"level moved, two counted", 0, kDsr, 2, {kDsr}},
        {"level kept, one counted", kDsr, kDsr, 1, {}},
        {"negative count", 0, kDsr, -3, {kDsr}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dsrStatuses(c.previous, c.now, c.count), c.edges) << c.name;
}

TEST(lineEdges, ABouncingContactIsCappedOnTheRightLevel) {
    const auto odd = dsrStatuses(0, kDsr, 1001);
    // From low to high the number of edges must be odd, so the capped list stops one short of the
    // even limit. The assert also guards front() and back() against an empty list.
    ASSERT_EQ(odd.size(), static_cast<std::size_t>(kMaxEdgesPerWake - 1));
    EXPECT_EQ(odd.front(), kDsr);
    EXPECT_EQ(odd.back(), kDsr);
    const auto even = dsrStatuses(kDsr, kDsr, 1000);
    ASSERT_EQ(even.size(), static_cast<std::size_t>(kMaxEdgesPerWake));
    EXPECT_EQ(even.front(), 0u);
    EXPECT_EQ(even.back(), kDsr);
}

// With a start line each edge changes only its own line's bit from the edge before, so a
// listener that drops a repeated status word never drops a real edge of the other line.
TEST(lineEdges, FinishLineFirstThenTheStartLineEachChangingItsOwnBit) {
    using Edge = WakeEdges::Edge;
    struct Case {
        const char* name;
        ModemLine start;
        std::uint32_t previous;
        std::uint32_t now;
        SerialLine::LineChanges counted;
        std::vector<Edge> edges;
    };
    // In the first case DSR falls before CTS rises, so the word between them is 0: CTS keeps its
    // previous level until its own edge, unlike an unwatched line, which takes its level from now
    // at once.
    const Case cases[] = {
        {"start rises, finish falls",
         ModemLine::Cts,
         kDsr,
         kCts,
         counts(1, 1),
         {{ModemLine::Dsr, 0}, {ModemLine::Cts, kCts}}},
        {"pulse on each",
         ModemLine::Dcd,
         0,
         0,
         counts(2, 0, 2),
         {{ModemLine::Dsr, kDsr}, {ModemLine::Dsr, 0}, {ModemLine::Dcd, kDcd}, {ModemLine::Dcd, 0}}},
        {"only the start line", ModemLine::Cts, kDsr, kDsr | kCts, counts(0, 1), {{ModemLine::Cts, kDsr | kCts}}},
        {"a line nobody watches is no edge", ModemLine::Cts, 0, kDcd, counts(0, 0, 1), {}},
        // A UART counts only the end of a ring pulse: one count at an unchanged level is a pulse.
        {"ring pulse counted once",
         ModemLine::Ring,
         0,
         0,
         counts(0, 0, 0, 1),
         {{ModemLine::Ring, kRing}, {ModemLine::Ring, 0}}},
        {"ring rise counted", ModemLine::Ring, 0, kRing, counts(0, 0, 0, 1), {{ModemLine::Ring, kRing}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineEdges(c.previous, c.now, c.counted, {ModemLine::Dsr, c.start}).list(), c.edges)
            << c.name;
}
