#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class SortDirection { Ascending, Descending };
enum class SortStyle { Automatic, Normal, Numeric, NumericExtended, DateTime, Time, Custom };

// Comparison of two sort keys: negative when a comes first, 0 when equal, positive otherwise.
using SortCompare = std::function<int(std::string_view a, std::string_view b)>;

// The protocol: a header row and the competitors' rows, five text columns each (UTF-8)
// ("Platz", "Nr.", "Zeit", "Split" and the hidden tick column). This is the only store of
// results; the grid on screen is a view of it.
class ProtocolTable {
public:
    static constexpr int kColCount = 5;
    static constexpr int kColPlace = 0;
    static constexpr int kColNumber = 1;
    static constexpr int kColTime = 2;
    static constexpr int kColSplit = 3;
    static constexpr int kColTick = 4;
    static constexpr int kMinRows = 2;
    // One pixel per column for the grid lines, beside the fixed widths of columns 0, 1 and 3.
    static constexpr int kFixedLayoutWidth = 52 + 52 + 100 + kColCount;

    using Row = std::array<std::string, kColCount>;

    // Listeners. The view uses cellChanged/rowsChanged/currentChanged to repaint; race control
    // handles rowSelected; the sort-style handler installs the comparison for a column.
    struct Events {
        std::function<void(int row)> rowSelected;
        std::function<void(int col, SortStyle& style, SortCompare& compare)> getSortStyle;
        std::function<void(int col, int row)> cellChanged;
        std::function<void()> rowsChanged;
        std::function<void(int row)> currentChanged;
        std::function<void()> columnsChanged;
        // A protocol file has replaced the table's content; source is the file's name (UTF-8).
        std::function<void(const std::string& source)> loaded;
    };

    ProtocolTable();

    Events& events() { return events_; }

    const std::string& getCell(int col, int row) const;
    void setCell(int col, int row, std::string text);
    Row rowTexts(int row) const;
    int rowCount() const { return static_cast<int>(rows_.size()); }
    static constexpr int colCount() { return kColCount; }

    // Grows with blank rows or cuts rows off. A request below two rows is refused with
    // "Rowsize too small": the header never becomes a competitor row and nothing is lost.
    void setRowCount(int n);
    int findRow(int col, std::string_view text) const;
    void clearTable();
    void sortByColumn(int col);

    int currentRow() const { return currentRow_; }
    void selectRow(int row);
    void setSelection(int row);

    int colWidth(int col) const { return colWidths_.at(col); }
    void setColWidth(int col, int width);
    void layoutColumns(int clientWidth);
    void setupTable(int clientWidth);

    bool modified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    bool canSort() const { return canSort_; }
    void setCanSort(bool canSort) { canSort_ = canSort; }
    int sortCol() const { return sortCol_; }
    SortDirection direction() const { return sortDirection_; }
    void setDirection(SortDirection direction) { sortDirection_ = direction; }
    SortStyle sortStyle() const { return sortStyle_; }

    // A completed header click (press and release in the same column, away from a border):
    // sets the direction by the header rules, then sorts by that column.
    void headerClicked(int col, bool rightButton);
    // The header column under x for a sort click, or -1 within 5 pixels of a column border
    // (hidden columns take no room).
    int headerColumnAt(int x) const;
    // A character typed into the grid: next row below whose sort-column text starts with it
    // (ASCII letters in either case).
    void typeAhead(char32_t ch);

private:
    void checkCell(int col, int row) const;
    void raiseRowSelected(int row);
    void setCurrent(int row);
    void notifyRows();

    std::vector<Row> rows_;
    std::array<int, kColCount> colWidths_{64, 64, 64, 64, 64};
    int currentRow_ = 1;
    bool modified_ = true;
    bool canSort_ = false;
    int sortCol_ = kColTime;
    SortDirection sortDirection_ = SortDirection::Ascending;
    SortStyle sortStyle_ = SortStyle::Automatic;
    Events events_;
};

// Lower case as the Windows ANSI code page has it (ASCII, the Latin-1 letters, and the S and Z
// with caron, OE and Y with diaeresis of Windows-1252); the sort ignores letter case by it.
char32_t ansiLower(char32_t c);
