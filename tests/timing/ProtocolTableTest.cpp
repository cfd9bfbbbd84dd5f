/*
 * Pins down how the protocol table stores, searches, sorts and moves its rows, and which events it
 * raises while doing so. Most tests fill a table through TableFixture, act on it once or in a
 * short sequence, and compare whole columns, the current row and the logged selections. Row 0 is
 * the header throughout, so data starts at row 1. Sorting and header clicks have no effect until
 * setCanSort(true), which is why the sorting tests call it first.
 */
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

    // Rows may be shorter than the table is wide; the cells left out stay blank. Without rows the
    // table keeps the single blank row that setupTable() gives it.
    explicit TableFixture(std::vector<std::vector<std::string>> rows = {}) {
        QObject::connect(&table, &ProtocolTable::rowSelected,
                         [this](int r) { selected.push_back(r); });
        table.setupTable();
        if (!rows.empty())
            table.setRowCount(static_cast<int>(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t c = 0; c < rows[i].size(); ++c)
                table.setCell(static_cast<int>(c), static_cast<int>(i) + 1, rows[i][c]);
        // Setting up and filling may have raised events, so the log is emptied and a test sees
        // just the events of its own actions.
        selected.clear();
    }
};
} // namespace

TEST(ProtocolTable, StartsWithHeaderAndOneBlankRow) {
    TableFixture f;
    const auto& t = f.table;
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.currentRow(), 1);
    EXPECT_TRUE(t.modified());
    EXPECT_FALSE(t.canSort());
    // Column 2 is Zeit, so a new table is set to sort by time, although sorting is still off.
    EXPECT_EQ(t.sortCol(), 2);
    EXPECT_EQ(t.rowTexts(0), (ProtocolTable::Row{"Platz", "Nr.", "Zeit", "Split", ""}));
    EXPECT_EQ(t.rowTexts(1), ProtocolTable::Row{});
    EXPECT_EQ(t.findRow(ProtocolTable::kColTime, ""), 1);
}

TEST(ProtocolTable, FindRowMatchesExactBytesAndSkipsHeader) {
    // Rows 3 and 4 have no time cell, which gives the search for an empty time something to find;
    // the first match, row 3, wins.
    TableFixture f({{"-", "07", "1,00"}, {"-", " 7", "2,00"}, {"-", "7"}, {"-", "Nr."}});
    EXPECT_EQ(f.table.findRow(ProtocolTable::kColNumber, "7"), 3);
    EXPECT_EQ(f.table.findRow(ProtocolTable::kColNumber, "Nr."), 4)
        << "the header row is never searched";
    EXPECT_EQ(f.table.findRow(ProtocolTable::kColNumber, "8"), -1);
    EXPECT_EQ(f.table.findRow(ProtocolTable::kColTime, ""), 3);
    // With both missing times filled in no blank is left, and the search reports -1.
    f.table.setCell(ProtocolTable::kColTime, 3, "3,00");
    f.table.setCell(ProtocolTable::kColTime, 4, "4,00");
    EXPECT_EQ(f.table.findRow(ProtocolTable::kColTime, ""), -1);
}

TEST(ProtocolTable, SelectionEvents) {
    TableFixture f({{"-", "1"}, {"-", "2"}, {"-", "3"}});
    f.table.selectRow(1);
    EXPECT_TRUE(f.selected.empty()) << "selecting the current row raises nothing";
    f.table.selectRow(3);
    EXPECT_EQ(f.selected, std::vector<int>{3});
    // setSelection() moves the current row silently, whereas selectRow() raises rowSelected when
    // the row changes.
    f.table.setSelection(2);
    EXPECT_EQ(f.table.currentRow(), 2);
    EXPECT_EQ(f.selected, std::vector<int>{3});
}

TEST(ProtocolTable, SetRowCountRules) {
    TableFixture f({{"-", "1"}, {"-", "2"}, {"-", "3"}});
    f.table.selectRow(3);
    f.selected.clear();
    f.table.setModified(false);
    // Three data rows and the header already make 4, so this call changes nothing and must not
    // mark the table as modified.
    f.table.setRowCount(4);
    EXPECT_TRUE(f.selected.empty());
    EXPECT_FALSE(f.table.modified());

    // Dropping the last row removes the current one, so row 1 becomes current and is announced. In
    // growing again below, the dropped rider does not come back: the new rows are blank.
    f.table.setRowCount(3);
    EXPECT_EQ(f.selected, std::vector<int>{1});
    EXPECT_EQ(f.table.currentRow(), 1);
    EXPECT_TRUE(f.table.modified());
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber), (std::vector<std::string>{"1", "2"}));

    f.table.setRowCount(5);
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"1", "2", "", ""}));
}

TEST(ProtocolTable, RowCountBelowTwoIsRefusedAndKeepsEverything) {
    TableFixture f({{"-", "1", "1,00"}, {"-", "2"}});
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the message and throws on, so that EXPECT_THROW can still
                // check the type.
                f.table.setRowCount(1);
            } catch (const RaceTimerError& e) {
                EXPECT_STREQ(e.what(), "Rowsize too small");
                throw;
            }
        },
        RaceTimerError);
    // The refusal comes before any row is touched, so the old count, header and riders are still
    // there.
    EXPECT_EQ(f.table.rowCount(), 3);
    EXPECT_EQ(f.table.getCell(ProtocolTable::kColPlace, 0), "Platz");
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber), (std::vector<std::string>{"1", "2"}));
}

TEST(ProtocolTable, ClearTableLeavesHeaderAndOneCurrentBlankRow) {
    TableFixture f({{"1", "5", "1,00", "0,00", "1000"}, {"-", "6"}});
    f.table.selectRow(2);
    f.selected.clear();
    f.table.setModified(false);
    f.table.clearTable();
    EXPECT_EQ(f.table.rowCount(), 2);
    EXPECT_EQ(f.table.getCell(ProtocolTable::kColPlace, 0), "Platz");
    EXPECT_EQ(f.table.getCell(ProtocolTable::kColSplit, 0), "Split");
    EXPECT_EQ(f.table.rowTexts(1), ProtocolTable::Row{});
    EXPECT_EQ(f.table.currentRow(), 1);
    EXPECT_TRUE(f.table.modified());
    // Clearing announces row 1 twice, and listeners have to cope with the repeat.
    EXPECT_EQ(f.selected, (std::vector<int>{1, 1}));
}

TEST(ProtocolTable, SortIsStableInBothDirectionsAndIgnoresCase) {
    // Keys b, A, a, B with stable ties: ascending gives A a b B; descending b B A a.
    TableFixture f({{"", "b", "", "", "1"},
                    {"", "A", "", "", "2"},
                    {"", "a", "", "", "3"},
                    {"", "B", "", "", "4"}});
    f.table.sortByColumn(1);
    EXPECT_EQ(column(f.table, ProtocolTable::kColTick),
              (std::vector<std::string>{"1", "2", "3", "4"}))
        << "no sort while CanSort is false";

    f.table.setCanSort(true);
    f.table.sortByColumn(1);
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"A", "a", "b", "B"}));
    // The tick cells 1 to 4 record the order of entry, so they show which row each key came from:
    // A was second, a third, b first and B fourth.
    EXPECT_EQ(column(f.table, ProtocolTable::kColTick),
              (std::vector<std::string>{"2", "3", "1", "4"}))
        << "rows move whole";
    EXPECT_EQ(f.table.sortCol(), 1);

    // Equal keys keep the order they have, they are not reversed: the list is now A a b B, so
    // descending gives b B A a and not B b a A.
    f.table.setDirection(SortDirection::Descending);
    f.table.sortByColumn(1);
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"b", "B", "A", "a"}));
}

// Letters sort in the order of their Windows-1252 bytes (€ and Š before ä), and the letters of
// that code page ignore case, as ever.
TEST(ProtocolTable, SortGoesByWindows1252OrderAndUmlautsWithoutCase) {
    // Letters are compared by their lower-case byte: Š counts as š (9A), Ö as ö (F6) and Ÿ as ÿ
    // (FF). That puts Ÿ behind ö, although its own byte 9F lies before ä (E4). Pairs such as z and
    // Z tie and stay in the order of entry.
    TableFixture f({{"", "Ö"},
                    {"", "z"},
                    {"", "ö"},
                    {"", "Z"},
                    {"", "€"},
                    {"", "ä"},
                    {"", "Š"},
                    {"", "š"},
                    {"", "Ÿ"},
                    {"", "ÿ"}});
    f.table.setCanSort(true);
    f.table.sortByColumn(1);
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"z", "Z", "€", "Š", "š", "ä", "Ö", "ö", "Ÿ", "ÿ"}));
}

TEST(ProtocolTable, CurrentRowFollowsItsCompetitorThroughASort) {
    TableFixture f({{"", "3"}, {"", "1"}, {"", "2"}});
    f.table.setCanSort(true);
    ASSERT_EQ(f.table.currentRow(), 1);
    // Rider 3 starts in row 1 and sorts to row 3. The current row goes along, and here the new
    // position is raised as a selection.
    f.table.sortByColumn(1);
    EXPECT_EQ(f.table.currentRow(), 3);
    EXPECT_EQ(f.selected, std::vector<int>{3});
    EXPECT_EQ(f.table.getCell(ProtocolTable::kColNumber, f.table.currentRow()), "3");
}

// The rows between close up; the current row stays with its competitor, announced as the
// current one (for the grid) but not as a new selection.
TEST(ProtocolTable, MoveRowKeepsTheCurrentRowOnItsCompetitor) {
    // Each case gives the move, the current row before it, and the expected order of numbers and
    // current row afterwards.
    struct Case {
        int from;
        int to;
        int current;
        std::vector<std::string> numbers;
        int currentAfter;
    };
    const Case cases[] = {
        {1, 3, 1, {"b", "c", "a", "d"}, 3}, // the current row itself, down
        {4, 2, 4, {"a", "d", "b", "c"}, 2}, // the current row itself, up
        {1, 3, 3, {"b", "c", "a", "d"}, 2}, // down past the current row
        {4, 2, 2, {"a", "d", "b", "c"}, 3}, // up past the current row
        {1, 2, 4, {"b", "a", "c", "d"}, 4}, // elsewhere
        {2, 2, 2, {"a", "b", "c", "d"}, 2}, // nowhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        TableFixture f({{"", "a"}, {"", "b"}, {"", "c"}, {"", "d"}});
        f.table.selectRow(c.current);
        f.selected.clear();
        int rowsChanged = 0;
        std::vector<int> current;
        // Connected after the filling and the selection, so that the counters hold what moveRow()
        // itself raises.
        QObject::connect(&f.table, &ProtocolTable::rowsChanged, [&] { ++rowsChanged; });
        QObject::connect(&f.table, &ProtocolTable::currentChanged,
                         [&](int r) { current.push_back(r); });
        f.table.moveRow(c.from, c.to);
        EXPECT_EQ(column(f.table, ProtocolTable::kColNumber), c.numbers);
        EXPECT_EQ(f.table.currentRow(), c.currentAfter);
        // A move onto its own row raises nothing at all. Otherwise the rows are announced once,
        // and the current row just when its index changes: moving 1 to 2 with row 4 current leaves
        // the second log empty.
        EXPECT_EQ(rowsChanged, c.from == c.to ? 0 : 1);
        EXPECT_EQ(current, c.currentAfter == c.current ? std::vector<int>{}
                                                       : std::vector<int>{c.currentAfter});
        EXPECT_TRUE(f.selected.empty());
    }
}

TEST(ProtocolTable, AColumnsComparisonSortsThatColumnOnly) {
    TableFixture f({{"", "10"}, {"", "9"}});
    f.table.setCanSort(true);
    // The shorter text comes first and equal lengths compare as text, which orders plain numbers
    // by value: 9 before 10.
    f.table.setColumnCompare(1, [](std::string_view a, std::string_view b) {
        return a.size() == b.size() ? a.compare(b) : (a.size() < b.size() ? -1 : 1);
    });
    f.table.sortByColumn(1);
    EXPECT_EQ(column(f.table, ProtocolTable::kColNumber), (std::vector<std::string>{"9", "10"}));
    EXPECT_EQ(f.table.sortStyle(), SortStyle::Custom);
    // Column 0 gets the same two texts but no comparison of its own, so it falls back to text
    // order, where 10 comes before 9. The sort style tells which kind the last sort used.
    f.table.setCell(ProtocolTable::kColPlace, 1, "9");
    f.table.setCell(ProtocolTable::kColPlace, 2, "10");
    f.table.sortByColumn(0);
    EXPECT_EQ(column(f.table, ProtocolTable::kColPlace), (std::vector<std::string>{"10", "9"}))
        << "text order";
    EXPECT_EQ(f.table.sortStyle(), SortStyle::Automatic);
}

TEST(ProtocolTable, HeaderClickDirectionRules) {
    TableFixture f({{"", "1"}, {"", "2"}});
    f.table.headerClicked(1, false);
    EXPECT_EQ(f.table.sortCol(), 2) << "header clicks do nothing before the first ranking";
    EXPECT_EQ(f.table.direction(), SortDirection::Ascending);

    f.table.setCanSort(true);
    struct Step {
        int col;
        bool right;
        SortDirection expected;
    };
    // The steps build on each other, since a click is judged by the column and direction the one
    // before left behind. A left click turns to descending just when it repeats an ascending
    // column; a right click gives descending, also when repeated.
    const Step steps[] = {
        {1, false, SortDirection::Ascending},  // other column
        {1, false, SortDirection::Descending}, // same column again
        {1, false, SortDirection::Ascending},  // from descending always ascending
        {3, true, SortDirection::Descending},  // right button
        {3, true, SortDirection::Descending},  {0, false, SortDirection::Ascending},
    };
    for (const auto& s : steps) {
        f.table.headerClicked(s.col, s.right);
        EXPECT_EQ(f.table.direction(), s.expected) << "col " << s.col;
        EXPECT_EQ(f.table.sortCol(), s.col);
    }
}

TEST(ProtocolTable, TypeAheadWrapsAndIgnoresLetterCase) {
    TableFixture f({{"", "", "Anna"}, {"", "", "bob"}, {"", "", "alex"}, {"", "", "Bea"}});
    f.table.selectRow(2);
    f.selected.clear();
    // The search starts below the current row 2: alex in row 3 does not match, Bea in row 4 does.
    // The next b wraps from row 4 to the top, passes Anna and stops at bob. A letter without a
    // match leaves the current row alone.
    f.table.typeAhead('B');
    EXPECT_EQ(f.selected, std::vector<int>{4});
    f.table.typeAhead('b');
    EXPECT_EQ(f.table.currentRow(), 2) << "continues from row 1";
    f.table.typeAhead('z');
    EXPECT_EQ(f.table.currentRow(), 2);
}

// A typed umlaut finds the cell that begins with that letter, not one that merely shares its
// first UTF-8 byte; only ASCII letters ignore case.
TEST(ProtocolTable, TypeAheadMatchesAWholeUmlaut) {
    TableFixture f({{"", "", "Ärger"}, {"", "", "Zeh"}, {"", "", "ähnlich"}, {"", "", "Öl"}});
    // Ä, Ö and ä share the first byte C3 in UTF-8, so matching by that byte would stop at the
    // wrong row. From row 4 the typed ä wraps past Ärger in row 1 and stops at row 3.
    f.table.typeAhead(U'Ö');
    EXPECT_EQ(f.table.currentRow(), 4);
    f.table.typeAhead(U'ä');
    EXPECT_EQ(f.table.currentRow(), 3);
    f.table.typeAhead(U'Ä');
    EXPECT_EQ(f.table.currentRow(), 1);
}
