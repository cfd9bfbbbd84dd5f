/*
 * Checks which protocol column a header click falls in, first from a plain list of widths, then on
 * a shown grid whose table sets and resets its column widths.
 */
#include "gui/widgets/ProtocolGrid.h"
#include "support/RecordingErrorReport.h"
#include "timing/ProtocolTable.h"

#include <QHeaderView>
#include <gtest/gtest.h>

namespace {
using Widths = std::array<int, ProtocolTable::kColCount>;

TEST(ProtocolGridHeader, AClickKeepsAwayFromTheColumnBorders) {
    // Widths 52, 52, 127, 100, hidden; borders at 52, 105, 233, 334.
    const Widths widths{52, 52, 127, 100, -1};
    struct Case {
        int x;
        int column;
    };
    // Each visible column moves the border on by its width plus one: 52 + 1 + 52 = 105. 48 and 57
    // are too near 52, and 400 is past the last column, so they give -1.
    const Case cases[] = {{20, 0},  {48, -1}, {57, -1},  {60, 1},
                          {150, 2}, {300, 3}, {330, -1}, {400, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ProtocolGrid::headerColumnAt(widths, c.x), c.column) << "x " << c.x;
    // A hidden column takes no room: with "Nr." hidden, x 60 is already in "Zeit".
    EXPECT_EQ(ProtocolGrid::headerColumnAt({52, -1, 127, 100, -1}, 60), 2);
}

TEST(ProtocolGridColumns, StandardWidthsUndoADraggedColumnAndFollowTheView) {
    ProtocolTable table;
    RecordingErrorReport errors;
    ProtocolGrid grid(table, errors);
    grid.resize(600, 200);
    grid.show();
    table.setupTable();
    auto* header = grid.horizontalHeader();
    const int client = grid.clientWidth();
    EXPECT_EQ(header->sectionSize(ProtocolTable::kColPlace), 52);
    EXPECT_EQ(header->sectionSize(ProtocolTable::kColNumber), 52);
    // The times get what the others leave: 52 + 52 + 100 = 204, and 5 pixels more.
    EXPECT_EQ(header->sectionSize(ProtocolTable::kColTime), client - 209);
    EXPECT_EQ(header->sectionSize(ProtocolTable::kColSplit), 100);
    EXPECT_TRUE(grid.isColumnHidden(ProtocolTable::kColTick));

    // The first border moves to 10, so x 20 leaves column 0 for column 1.
    header->resizeSection(0, 10);
    EXPECT_EQ(grid.headerColumnAt(20), 1) << "the click test follows the dragged width";
    table.resetColumnWidths();
    EXPECT_EQ(header->sectionSize(ProtocolTable::kColPlace), 52);

    // At most 100 - 209 = -109 pixels remain, which must become width 0.
    grid.resize(100, 200);
    table.resetColumnWidths();
    EXPECT_EQ(header->sectionSize(ProtocolTable::kColTime), 0)
        << "a narrow view never hides the times";
    EXPECT_FALSE(grid.isColumnHidden(ProtocolTable::kColTime));
}
} // namespace
