/*
 * Orders the protocol's time texts and turns the sorted protocol into places. A text is first
 * classed as time, status or empty, and only texts of one class are compared further. Places are
 * taken from row numbers, so the sort has to come before the numbering.
 */
#include "timing/Ranking.h"

#include "base/FileEncoding.h"
#include "base/StrictInt.h"
#include "base/Utf8Text.h"
#include "timing/CompetitorStatus.h"
#include "timing/ProtocolTable.h"

#include <string>

namespace {
// Times first, then the statuses, then the rows without either (on the course, not started).
int timeClass(std::string_view text) {
    if (text.empty())
        return 2;
    return statusOfTime(text) ? 1 : 0;
}
} // namespace

int compareTimeText(std::string_view a, std::string_view b) {
    const int ca = timeClass(a);
    const int cb = timeClass(b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    if (ca == 1)
        return compareInFileOrder(a, b);
    // A hand time ranks by its time.
    a = withoutHandMark(a);
    b = withoutHandMark(b);
    constexpr std::size_t kEmptyLength = 20;
    const std::size_t la = a.empty() ? kEmptyLength : charCount(a);
    const std::size_t lb = b.empty() ? kEmptyLength : charCount(b);
    // Fewer characters mean a shorter time: "9.81" comes before "10.02", although "9" sorts after
    // "1". Only equal lengths are compared by character.
    if (la != lb)
        return la < lb ? -1 : 1;
    return compareInFileOrder(a, b);
}

void rankResults(ProtocolTable& table, const std::function<void(int row)>& rowSelected) {
    table.setCanSort(true);
    table.setDirection(SortDirection::Ascending);
    table.sortByColumn(ProtocolTable::kColTime);

    std::string prev;
    int groupPlace = 1;
    for (int r = 1; r < table.rowCount(); ++r) {
        const std::string& z = table.getCell(ProtocolTable::kColTime, r);
        if (z.empty())
            continue;
        if (statusOfTime(z)) {
            // A status has no place.
            if (table.getCell(ProtocolTable::kColPlace, r) != "-")
                table.setCell(ProtocolTable::kColPlace, r, "-");
            continue;
        }
        const std::string_view time = withoutHandMark(z);
        if (time == prev) {
            table.setCell(ProtocolTable::kColPlace, r, intToStr(groupPlace));
        } else {
            // A tie uses up the places after it: 9.81, 9.81 and 9.95 in rows 1 to 3 get 1, 1 and
            // 3.
            table.setCell(ProtocolTable::kColPlace, r, intToStr(r));
            prev = std::string(time);
            groupPlace = r;
        }
    }

    const int a = table.findRow(ProtocolTable::kColTime, "");
    if (a > 0) {
        // The callback runs before the selection moves, so it still sees the old one.
        if (rowSelected)
            rowSelected(a);
        table.setSelection(a);
    }
}
