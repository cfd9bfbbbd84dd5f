/*
 * Replays one simulated race by setting the tick counter for each start and finish in order of
 * time. Competitors are planned first, each adding two events; the sorted events then drive the
 * race, and the protocol cells and the race clock are compared with the 64-bit plan. A last pass
 * checks the ranking against the sorted durations.
 */
#include "base/StrictInt.h"
#include "display/TimeText.h"
#include "support/RaceRig.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
constexpr std::int64_t kMinute = 60'000;
// Held in 64 bits because 30 days are 2,592,000,000 ms, more than a signed 32-bit value can hold.
constexpr std::int64_t kDay = 24 * 60 * kMinute;
constexpr std::int64_t kWrap = std::int64_t{1} << 31;

struct Event {
    std::int64_t at; // ms since the race start
    bool start;
    int number;
};
} // namespace

// Thirty days of starts every quarter of an hour. The tick counter begins at 1.8e9, so during
// the race it passes 2^31 (where the signed reading turns negative) and 2^32 (where it comes back
// to zero). Every competitor's time and every split below 2^31 ms must come out exact.
TEST(LongRace, ThirtyDaysAcrossBothWrapsOfTheTickCounter) {
    constexpr std::int32_t t0 = 1'800'000'000;
    RaceRig rig(t0);
    ProtocolTable& table = rig.table;
    FakeTickCounter& ticks = rig.ticks;
    ShownRace& shown = rig.shown;
    FakeStartNumberBox& box = rig.box;
    RaceControl& race = rig.race;

    // Index 0 is a placeholder, so that a start number indexes its own entry: the first competitor
    // becomes number 1.
    std::vector<std::int64_t> startAt(1), duration(1);
    std::vector<Event> events;
    auto competitor = [&](std::int64_t at, std::int64_t d) {
        const int n = static_cast<int>(startAt.size());
        startAt.push_back(at);
        duration.push_back(d);
        events.push_back({at, true, n});
        events.push_back({at + d, false, n});
    };
    // The longest time that still comes out right, and long runs across each of the wraps.
    competitor(0, kWrap - 1);
    competitor(kMinute, 20 * kDay + 1);
    competitor(9 * kDay + 7, 20 * kDay + 12345);
    // The duration is at least a minute and under 4 h 1 min; for at = 900000 it is 60000 + 900 *
    // 7919 = 7187100 ms. 7919 shares no factor with the 16000 steps of 900 ms in 4 hours, so no
    // two of these durations tie.
    for (std::int64_t at = 15 * kMinute; at + 4 * 60 * kMinute < 30 * kDay; at += 15 * kMinute)
        competitor(at + 13, kMinute + (at / 1000 * 7919) % (4 * 60 * kMinute));
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });

    bool passedSignFlip = false, passedZero = false;
    int splitsChecked = 0, clockChecks = 0;
    for (const Event& e : events) {
        const std::int32_t before = ticks.now();
        // Added unsigned, so that the sum wraps modulo 2^32 instead of overflowing a signed value.
        // At 347483648 ms the sum is 2^31 and reads as -2147483648.
        ticks.set(static_cast<std::int32_t>(static_cast<std::uint32_t>(t0) +
                                            static_cast<std::uint32_t>(e.at)));
        passedSignFlip = passedSignFlip || (before > 0 && ticks.now() < 0);
        passedZero = passedZero || (before < 0 && ticks.now() >= 0);
        const std::string number = intToStr(e.number);
        if (e.start) {
            table.selectRow(table.rowCount() - 1);
            box.type(number);
            race.start();
            const int r = table.findRow(ProtocolTable::kColNumber, number);
            ASSERT_GT(r, 0) << number;
            if (e.at < kWrap) {
                ASSERT_EQ(table.getCell(ProtocolTable::kColSplit, r),
                          formatTime(static_cast<std::int32_t>(e.at), 2))
                    << number;
                ++splitsChecked;
            }
        } else {
            table.selectRow(table.findRow(ProtocolTable::kColNumber, number));
            ASSERT_TRUE(race.enabled(RaceButton::Stop)) << number;
            race.stop();
            // Looked up again, because the finish ranks the competitor and can move the row.
            const int r = table.findRow(ProtocolTable::kColNumber, number);
            const auto expected = static_cast<std::int32_t>(duration[e.number]);
            ASSERT_EQ(table.getCell(ProtocolTable::kColTick, r), intToStr(expected)) << number;
            ASSERT_EQ(table.getCell(ProtocolTable::kColTime, r), formatTime(expected, 2)) << number;
        }
        if (e.at < kWrap) {
            race.clockTick();
            ASSERT_EQ(shown.time[0], static_cast<std::int32_t>(e.at)) << "race clock";
            ++clockChecks;
        }
    }
    EXPECT_TRUE(passedSignFlip);
    EXPECT_TRUE(passedZero);
    // Guards against checks being skipped unnoticed: 2389 of the starts lie below 2^31 ms.
    EXPECT_GT(splitsChecked, 2000);
    EXPECT_GT(clockChecks, 4000);

    // All finished, ranked fastest first.
    ASSERT_EQ(table.rowCount(), static_cast<int>(startAt.size()) + 1);
    std::vector<std::int64_t> sorted(duration.begin() + 1, duration.end());
    std::sort(sorted.begin(), sorted.end());
    // Row 0 is the heading and the last row waits for the next start, so row r belongs to sorted[r
    // - 1].
    for (int r = 1; r < table.rowCount() - 1; ++r)
        EXPECT_EQ(table.getCell(ProtocolTable::kColTick, r),
                  intToStr(static_cast<std::int32_t>(sorted[static_cast<std::size_t>(r - 1)])))
            << r;
    EXPECT_EQ(table.getCell(ProtocolTable::kColPlace, 1), "1");
}
