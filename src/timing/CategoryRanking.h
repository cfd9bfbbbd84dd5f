#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ParticipantList;
class ProtocolContent;

// Where a competitor stands in his own category ("Klasse"): the protocol's ranking rules applied
// to the riders of one category only. Riders without a category, and numbers the participant
// list does not know, rank together in the category "".
struct CategoryStanding {
    std::string category;
    // 1 for the fastest; ties share the place of the first of their group. 0 without a time
    // (on the course, not started, or a status).
    int place = 0;
    // His time minus the time of his category's leader, as the protocol shows both (so the gap
    // is what a reader of the two texts works out); none without a time.
    std::optional<std::int32_t> gapMs;

    bool operator==(const CategoryStanding&) const = default;
};

// One standing per row of the protocol (index = row; row 0, the header, stays empty). Reads the
// times as the protocol's "Zeit" shows them, in ranking order whatever order the rows are in.
std::vector<CategoryStanding> categoryStandings(const ProtocolContent& table,
                                                const ParticipantList& participants);
