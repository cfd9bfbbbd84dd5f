#include "timing/ProtocolTable.h"
#include "base/RaceTimerError.h"
#include "support/RaceRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A table with the given data rows (number, time) and a log of row-selected events.
struct TableFixture {
    ProtocolTable table;
    std::vector<int> selected;

    explicit TableFixture(std::vector<std::vector<std::string>> rows = {}) {
        table.events().rowSelected = [this](int r) { selected.push_back(r); };
        table.SetupTable(336);
        if (!rows.empty())
            table.SetRowCount(static_cast<int>(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t c = 0; c < rows[i].size(); ++c)
                table.SetCell(static_cast<int>(c), static_cast<int>(i) + 1, rows[i][c]);
        selected.clear();
    }
};
} // namespace

TEST(ProtocolTable, StartsWithHeaderAndOneBlankRow) {
    TableFixture f;
    const auto& t = f.table;
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.CurrentRow(), 1);
    EXPECT_TRUE(t.Modified());
    EXPECT_FALSE(t.CanSort());
    EXPECT_EQ(t.SortCol(), 2);
    EXPECT_EQ(t.RowTexts(0), (ProtocolTable::Row{"Platz", "Nr.", "Zeit", "Split", ""}));
    EXPECT_EQ(t.RowTexts(1), ProtocolTable::Row{});
    EXPECT_EQ(t.FindRow(2, ""), 1);
}

TEST(ProtocolTable, FindRowMatchesExactBytesAndSkipsHeader) {
    TableFixture f({{"-", "07", "1,00"}, {"-", " 7", "2,00"}, {"-", "7"}, {"-", "Nr."}});
    EXPECT_EQ(f.table.FindRow(1, "7"), 3);
    EXPECT_EQ(f.table.FindRow(1, "Nr."), 4) << "the header row is never searched";
    EXPECT_EQ(f.table.FindRow(1, "8"), -1);
    EXPECT_EQ(f.table.FindRow(2, ""), 3);
    f.table.SetCell(2, 3, "3,00");
    f.table.SetCell(2, 4, "4,00");
    EXPECT_EQ(f.table.FindRow(2, ""), -1);
}

TEST(ProtocolTable, SelectionEvents) {
    TableFixture f({{"-", "1"}, {"-", "2"}, {"-", "3"}});
    f.table.SelectRow(1);
    EXPECT_TRUE(f.selected.empty()) << "selecting the current row raises nothing";
    f.table.SelectRow(3);
    EXPECT_EQ(f.selected, std::vector<int>{3});
    f.table.SetSelection(2);
    EXPECT_EQ(f.table.CurrentRow(), 2);
    EXPECT_EQ(f.selected, std::vector<int>{3});
}

TEST(ProtocolTable, SetRowCountRules) {
    TableFixture f({{"-", "1"}, {"-", "2"}, {"-", "3"}});
    f.table.SelectRow(3);
    f.selected.clear();
    f.table.SetModified(false);
    f.table.SetRowCount(4);
    EXPECT_TRUE(f.selected.empty());
    EXPECT_FALSE(f.table.Modified());

    f.table.SetRowCount(3);
    EXPECT_EQ(f.selected, std::vector<int>{1});
    EXPECT_EQ(f.table.CurrentRow(), 1);
    EXPECT_TRUE(f.table.Modified());
    EXPECT_EQ(Column(f.table, 1), (std::vector<std::string>{"1", "2"}));

    f.table.SetRowCount(5);
    EXPECT_EQ(Column(f.table, 1), (std::vector<std::string>{"1", "2", "", ""}));
}

TEST(ProtocolTable, RowCountBelowTwoIsRefusedAndKeepsEverything) {
    TableFixture f({{"-", "1", "1,00"}, {"-", "2"}});
    EXPECT_THROW(
        {
            try {
                f.table.SetRowCount(1);
            } catch (const RaceTimerError& e) {
                EXPECT_STREQ(e.what(), "Rowsize too small");
                throw;
            }
        },
        RaceTimerError);
    EXPECT_EQ(f.table.RowCount(), 3);
    EXPECT_EQ(f.table.GetCell(0, 0), "Platz");
    EXPECT_EQ(Column(f.table, 1), (std::vector<std::string>{"1", "2"}));
}

TEST(ProtocolTable, ClearTableLeavesHeaderAndOneCurrentBlankRow) {
    TableFixture f({{"1", "5", "1,00", "0,00", "1000"}, {"-", "6"}});
    f.table.SelectRow(2);
    f.selected.clear();
    f.table.SetModified(false);
    f.table.ClearTable();
    EXPECT_EQ(f.table.RowCount(), 2);
    EXPECT_EQ(f.table.GetCell(0, 0), "Platz");
    EXPECT_EQ(f.table.GetCell(3, 0), "Split");
    EXPECT_EQ(f.table.RowTexts(1), ProtocolTable::Row{});
    EXPECT_EQ(f.table.CurrentRow(), 1);
    EXPECT_TRUE(f.table.Modified());
    EXPECT_EQ(f.selected, (std::vector<int>{1, 1}));
}

TEST(ProtocolTable, SortIsStableInBothDirectionsAndIgnoresCase) {
    // Keys b, A, a, B with stable ties: ascending gives A a b B; descending b B A a.
    TableFixture f({{"", "b", "", "", "1"},
                    {"", "A", "", "", "2"},
                    {"", "a", "", "", "3"},
                    {"", "B", "", "", "4"}});
    f.table.SortByColumn(1);
    EXPECT_EQ(Column(f.table, 4), (std::vector<std::string>{"1", "2", "3", "4"}))
        << "no sort while CanSort is false";

    f.table.SetCanSort(true);
    f.table.SortByColumn(1);
    EXPECT_EQ(Column(f.table, 1), (std::vector<std::string>{"A", "a", "b", "B"}));
    EXPECT_EQ(Column(f.table, 4), (std::vector<std::string>{"2", "3", "1", "4"}))
        << "rows move whole";
    EXPECT_EQ(f.table.SortCol(), 1);

    f.table.SetDirection(SortDirection::Descending);
    f.table.SortByColumn(1);
    EXPECT_EQ(Column(f.table, 1), (std::vector<std::string>{"b", "B", "A", "a"}));
}

TEST(ProtocolTable, SortComparesBytesUnsignedAndUmlautsWithoutCase) {
    TableFixture f({{"", "\xD6"}, {"", "z"}, {"", "\xF6"}, {"", "Z"}});
    f.table.SetCanSort(true);
    f.table.SortByColumn(1);
    EXPECT_EQ(Column(f.table, 1), (std::vector<std::string>{"z", "Z", "\xD6", "\xF6"}));
}

TEST(ProtocolTable, CurrentRowFollowsItsCompetitorThroughASort) {
    TableFixture f({{"", "3"}, {"", "1"}, {"", "2"}});
    f.table.SetCanSort(true);
    ASSERT_EQ(f.table.CurrentRow(), 1);
    f.table.SortByColumn(1);
    EXPECT_EQ(f.table.CurrentRow(), 3);
    EXPECT_EQ(f.selected, std::vector<int>{3});
    EXPECT_EQ(f.table.GetCell(1, f.table.CurrentRow()), "3");
}

TEST(ProtocolTable, SortStyleEventInstallsAComparisonForOneSort) {
    TableFixture f({{"", "10"}, {"", "9"}});
    f.table.SetCanSort(true);
    std::vector<int> asked;
    f.table.events().getSortStyle = [&](int col, SortStyle& style, SortCompare& cmp) {
        asked.push_back(col);
        EXPECT_EQ(style, SortStyle::Automatic);
        if (col == 1) {
            style = SortStyle::Custom;
            cmp = [](std::string_view a, std::string_view b) {
                return a.size() == b.size() ? a.compare(b) : (a.size() < b.size() ? -1 : 1);
            };
        }
    };
    f.table.SortByColumn(1);
    EXPECT_EQ(Column(f.table, 1), (std::vector<std::string>{"9", "10"}));
    EXPECT_EQ(f.table.Style(), SortStyle::Custom);
    f.table.SortByColumn(0);
    f.table.SetCell(1, 1, "10");
    f.table.SetCell(1, 2, "9");
    f.table.SortByColumn(3);
    EXPECT_EQ(asked, (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(f.table.Style(), SortStyle::Automatic);
}

TEST(ProtocolTable, HeaderClickDirectionRules) {
    TableFixture f({{"", "1"}, {"", "2"}});
    f.table.HeaderClick(1, false);
    EXPECT_EQ(f.table.SortCol(), 2) << "header clicks do nothing before the first ranking";
    EXPECT_EQ(f.table.Direction(), SortDirection::Ascending);

    f.table.SetCanSort(true);
    struct Step {
        int col;
        bool right;
        SortDirection expected;
    };
    const Step steps[] = {
        {1, false, SortDirection::Ascending},  // other column
        {1, false, SortDirection::Descending}, // same column again
        {1, false, SortDirection::Ascending},  // from descending always ascending
        {3, true, SortDirection::Descending},  // right button
        {3, true, SortDirection::Descending},  {0, false, SortDirection::Ascending},
    };
    for (const auto& s : steps) {
        f.table.HeaderClick(s.col, s.right);
        EXPECT_EQ(f.table.Direction(), s.expected) << "col " << s.col;
        EXPECT_EQ(f.table.SortCol(), s.col);
    }
}

TEST(ProtocolTable, HeaderHitTestKeepsAwayFromBorders) {
    TableFixture f;
    // Widths 52, 52, 127, 100, hidden; borders at 52, 105, 233, 334.
    EXPECT_EQ(f.table.ColWidth(2), 336 - 209);
    EXPECT_EQ(f.table.HeaderColumnAt(20), 0);
    EXPECT_EQ(f.table.HeaderColumnAt(48), -1);
    EXPECT_EQ(f.table.HeaderColumnAt(57), -1);
    EXPECT_EQ(f.table.HeaderColumnAt(60), 1);
    EXPECT_EQ(f.table.HeaderColumnAt(150), 2);
    EXPECT_EQ(f.table.HeaderColumnAt(300), 3);
    EXPECT_EQ(f.table.HeaderColumnAt(400), -1);
}

TEST(ProtocolTable, LayoutColumnsUndoesDraggedWidths) {
    TableFixture f;
    f.table.SetColWidth(4, 80);
    f.table.SetColWidth(0, 10);
    f.table.LayoutColumns(600);
    EXPECT_EQ(f.table.ColWidth(0), 52);
    EXPECT_EQ(f.table.ColWidth(1), 52);
    EXPECT_EQ(f.table.ColWidth(2), 391);
    EXPECT_EQ(f.table.ColWidth(3), 100);
    EXPECT_EQ(f.table.ColWidth(4), -1);
    f.table.LayoutColumns(100);
    EXPECT_EQ(f.table.ColWidth(2), 0) << "a narrow view never hides the times";
}

TEST(ProtocolTable, TypeAheadWrapsAndIgnoresLetterCase) {
    TableFixture f({{"", "", "Anna"}, {"", "", "bob"}, {"", "", "alex"}, {"", "", "Bea"}});
    f.table.SelectRow(2);
    f.selected.clear();
    f.table.TypeAhead('B');
    EXPECT_EQ(f.selected, std::vector<int>{4});
    f.table.TypeAhead('b');
    EXPECT_EQ(f.table.CurrentRow(), 2) << "continues from row 1";
    f.table.TypeAhead('z');
    EXPECT_EQ(f.table.CurrentRow(), 2);
}

TEST(ProtocolTable, OutOfRangeCellIsAnErrorNotACrash) {
    TableFixture f;
    EXPECT_THROW(f.table.GetCell(5, 1), RaceTimerError);
    EXPECT_THROW(f.table.SetCell(0, 2, "x"), RaceTimerError);
}
