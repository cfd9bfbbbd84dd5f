#include "timing/Ranking.h"

#include "base/StrictInt.h"
#include "timing/ProtocolTable.h"

#include <string>

int CompareTimeText(std::string_view a, std::string_view b) {
    constexpr std::size_t kEmptyLength = 20;
    const std::size_t la = a.empty() ? kEmptyLength : a.size();
    const std::size_t lb = b.empty() ? kEmptyLength : b.size();
    if (la != lb)
        return la < lb ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void RankResults(ProtocolTable& table, const std::function<void(int row)>& rowSelected) {
    table.SetCanSort(true);
    table.SetDirection(SortDirection::Ascending);
    table.SortByColumn(ProtocolTable::kColTime);

    std::string prev;
    int groupPlace = 1;
    for (int r = 1; r < table.RowCount(); ++r) {
        const std::string& z = table.GetCell(ProtocolTable::kColTime, r);
        if (z.empty())
            continue;
        if (z == prev) {
            table.SetCell(ProtocolTable::kColPlace, r, IntToStr(groupPlace));
        } else {
            table.SetCell(ProtocolTable::kColPlace, r, IntToStr(r));
            prev = z;
            groupPlace = r;
        }
    }

    const int a = table.FindRow(ProtocolTable::kColTime, "");
    if (a > 0) {
        if (rowSelected)
            rowSelected(a);
        table.SetSelection(a);
    }
}
