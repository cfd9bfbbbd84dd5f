/*
 * Ranks the timed rows of a protocol separately within each category. A first pass looks up each
 * data row's category and collects the rows whose time can be parsed. These are brought into time
 * order, and a second pass walks them once, with one Leader per category that counts riders and
 * supplies place and gap. Results are stored under the row's own index, so the table itself is
 * never reordered.
 */
#include "timing/CategoryRanking.h"

#include "display/TimeText.h"
#include "timing/CompetitorStatus.h"
#include "timing/Participants.h"
#include "timing/ProtocolTable.h"
#include "timing/Ranking.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {
struct Leader {
    std::string_view lastTime; // the time of the group the last place went to
    int lastPlace = 0;
    int count = 0;
    std::int32_t leaderMs = 0;
};
} // namespace

std::vector<CategoryStanding> categoryStandings(const ProtocolContent& table,
                                                const ParticipantList& participants) {
    const int rows = table.rowCount();
    std::vector<CategoryStanding> standings(static_cast<std::size_t>(rows));
    std::vector<int> timed;
    timed.reserve(static_cast<std::size_t>(rows));
    for (int r = 1; r < rows; ++r) {
        const Participant* rider = participants.find(table.getCell(ProtocolContent::kColNumber, r));
        if (rider != nullptr)
            standings[static_cast<std::size_t>(r)].category = rider->category;
        const std::string& time = table.getCell(ProtocolContent::kColTime, r);
        // A row that fails here keeps place 0 and no gap, though its category is already set.
        if (!time.empty() && !statusOfTime(time) && parseTimeText(withoutHandMark(time)))
            timed.push_back(r);
    }
    const auto faster = [&table](int a, int b) {
        return compareTimeText(table.getCell(ProtocolContent::kColTime, a),
                               table.getCell(ProtocolContent::kColTime, b)) < 0;
    };
    // After a ranking the rows are in order already; one pass tells.
    if (!std::is_sorted(timed.begin(), timed.end(), faster))
        std::stable_sort(timed.begin(), timed.end(), faster);

    // The keys are views into the category strings of standings, which must therefore not be
    // resized from here on.
    std::unordered_map<std::string_view, Leader> leaders;
    for (const int r : timed) {
        CategoryStanding& standing = standings[static_cast<std::size_t>(r)];
        const std::string_view time = withoutHandMark(table.getCell(ProtocolContent::kColTime, r));
        // Dereferenced without a test: only rows whose time parsed are in timed.
        const std::int32_t ms = *parseTimeText(time);
        Leader& leader = leaders[standing.category];
        ++leader.count;
        if (leader.count == 1)
            leader.leaderMs = ms;
        // The count runs on through a tie while lastPlace stays, which gives places 1, 2, 2, 4.
        // The texts are compared without the hand mark, so a hand time ties with the same measured
        // time.
        if (leader.count == 1 || time != leader.lastTime) {
            leader.lastPlace = leader.count;
            leader.lastTime = time;
        }
        standing.place = leader.lastPlace;
        standing.gapMs = ms - leader.leaderMs;
    }
    return standings;
}
