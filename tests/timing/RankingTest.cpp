/*
 * Checks how time texts are compared and how a protocol table is ranked with that comparison. The
 * first test calls compareTimeText directly. The others fill a table through the fixture, run
 * rankResults and read back the order of the numbers, the places, the selected row and the rows
 * handed to the callback.
 */
#include "timing/Ranking.h"
#include "support/RaceRig.h"
#include "timing/ProtocolTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Ranking, CompareTimeTextOrdersByLengthThenCharacters) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Fewer characters mean a smaller time, so "9,99" comes before "10,00" although '9' is greater
    // than '1'. Equal lengths are decided by the first differing character: "12,3" against "9,87"
    // gives -1. An empty text ranks behind any time, which puts running competitors last.
    const Case cases[] = {
        {"9,99", "10,00", -1},
        {"10,00", "9,99", 1},
        {"12,34", "12,34", 0},
        {"12,3", "9,87", -1},
        {"", "99:59.59,99", 1},
        {"", "", 0},
        {"1,00", "", -1},
        {"é", "a", 1},
        // Lengths count characters, and characters compare in the files' order (€ is 0x80).
        {"ä", "ab", -1},
        {"9,9ä", "10,00", -1},
        {"€", "ä", -1},
        {"ü", "€", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareTimeText(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

namespace {
struct RankFixture {
    ProtocolTable table;
    std::vector<int> handed;

    // rows: number, time, place (place "-" for started rows)
    explicit RankFixture(const std::vector<std::vector<std::string>>& rows) {
        table.setColumnCompare(ProtocolTable::kColTime, compareTimeText);
        table.setupTable();
        // Row 0 is the header, so n competitors need n + 1 rows and rows[i] goes to row i + 1.
        table.setRowCount(static_cast<int>(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            table.setCell(ProtocolTable::kColNumber, r, rows[i][0]);
            table.setCell(ProtocolTable::kColTime, r, rows[i][1]);
            table.setCell(ProtocolTable::kColPlace, r, rows[i][2]);
        }
    }

    void rank() {
        rankResults(table, [this](int r) { handed.push_back(r); });
    }
};
} // namespace

TEST(Ranking, TiesShareAPlaceAndRunningRowsKeepTheirOrder) {
    RankFixture f({{"1", "", "-"},
                   {"2", "1.03,00", "-"},
                   {"3", "1.02,50", "-"},
                   {"4", "", "-"},
                   {"5", "1.02,50", "-"},
                   {"6", "9,99", "-"},
                   {"", "", "-"}});
    f.rank();
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"6", "3", "5", "2", "1", "4", ""}));
    // Both times of 1.02,50 get place 2, and the next time gets 4, not 3, because places count the
    // competitors ahead.
    EXPECT_EQ(column(f.table, ProtocolTable::kColPlace),
              (std::vector<std::string>{"1", "2", "2", "4", "-", "-", "-"}));
    EXPECT_EQ(f.handed, std::vector<int>{5}) << "the earliest of those still running";
    EXPECT_EQ(f.table.currentRow(), 5);
    EXPECT_TRUE(f.table.canSort());
}

TEST(Ranking, AllFinishedLeavesTheSelectionWhereTheSortPutIt) {
    RankFixture f({{"1", "2,00", "-"}, {"2", "1,00", "7"}});
    f.rank();
    // The 7 entered beforehand is replaced: 1,00 is the fastest time and gets place 1.
    EXPECT_EQ(column(f.table, ProtocolTable::kColPlace), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(f.handed.empty());
    EXPECT_EQ(f.table.currentRow(), 2) << "row 1's competitor moved to row 2";
}

TEST(Ranking, RowsWithoutTimeKeepAnOldPlace) {
    RankFixture f({{"1", "", "3"}, {"2", "5,00", "-"}});
    f.rank();
    // Number 1 drops to row 2 for want of a time but brings his 3 along; only rows with a time get
    // a new place.
    EXPECT_EQ(column(f.table, ProtocolTable::kColPlace), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(f.handed, std::vector<int>{2});
}

TEST(Ranking, ADescendingHeaderSortIsSetBackToFastestFirst) {
    RankFixture f({{"1", "3,00", "-"}, {"2", "1,00", "-"}, {"3", "", "-"}});
    f.rank();
    f.table.headerClicked(ProtocolTable::kColTime, false);
    ASSERT_EQ(f.table.direction(), SortDirection::Descending);
    // Reversed, the empty time comes first because it compares as the greatest.
    ASSERT_EQ(column(f.table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"3", "1", "2"}));
    f.rank();
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"2", "1", "3"}));
    EXPECT_EQ(column(f.table, ProtocolTable::kColPlace), (std::vector<std::string>{"1", "2", "-"}));
    EXPECT_EQ(f.table.direction(), SortDirection::Ascending);
}
