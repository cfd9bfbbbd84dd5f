#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class SortDirection { Ascending, Descending };
enum class SortStyle { Automatic, Normal, Numeric, NumericExtended, DateTime, Time, Custom };

// Comparison of two sort keys: negative when a comes first, 0 when equal, positive otherwise.
using SortCompare = std::function<int(std::string_view a, std::string_view b)>;

// What the protocol holds: a header row and the competitors' rows, five text columns each (UTF-8)
// ("Platz", "Nr.", "Zeit", "Split" and the hidden tick column), with its selection and sort
// state. A plain value: the file writers, the recovery file and the office exports read it, and
// a copy of it can go to another thread.
class ProtocolContent {
public:
    static constexpr int kColCount = 5;
    static constexpr int kColPlace = 0;
    static constexpr int kColNumber = 1;
    static constexpr int kColTime = 2;
    static constexpr int kColSplit = 3;
    static constexpr int kColTick = 4;
    static constexpr int kMinRows = 2;

    using Row = std::array<std::string, kColCount>;

    const std::string& getCell(int col, int row) const;
    Row rowTexts(int row) const;
    int rowCount() const { return static_cast<int>(rows_.size()); }
    static constexpr int colCount() { return kColCount; }
    int findRow(int col, std::string_view text) const;

    int currentRow() const { return currentRow_; }
    bool modified() const { return modified_; }
    bool canSort() const { return canSort_; }
    int sortCol() const { return sortCol_; }
    SortDirection direction() const { return sortDirection_; }
    SortStyle sortStyle() const { return sortStyle_; }

protected:
    // Every index comes from the program's own arithmetic; one out of range is its fault.
    void checkCell(int col, int row) const {
        Q_ASSERT(col >= 0 && col < kColCount && row >= 0 && row < rowCount());
    }

    std::vector<Row> rows_ = std::vector<Row>(kMinRows);
    int currentRow_ = 1;
    bool modified_ = true;
    bool canSort_ = false;
    int sortCol_ = kColTime;
    SortDirection sortDirection_ = SortDirection::Ascending;
    SortStyle sortStyle_ = SortStyle::Automatic;
};

// The protocol as the race changes it: the only store of results; the grid on screen is a view
// of it. Every change is announced by a signal, so any number of listeners (the grid, race
// control, the recovery file) follow it without knowing each other.
class ProtocolTable : public QObject, public ProtocolContent {
    Q_OBJECT
public:
    explicit ProtocolTable(QObject* parent = nullptr);

    void setCell(int col, int row, std::string text);
    // Grows with blank rows or cuts rows off. A request below two rows is refused with
    // "Rowsize too small": the header never becomes a competitor row and nothing is lost.
    void setRowCount(int n);
    void clearTable();
    void sortByColumn(int col);
    // Moves the row at from to the place to (both data rows); the rows between close up. The
    // current row stays on the row it was on.
    void moveRow(int from, int to);

    void selectRow(int row);
    void setSelection(int row);

    // The header row, the columns back at their standard widths, row 1 selected.
    void setupTable();
    // The columns go back to their standard widths (a width the operator dragged is undone).
    void resetColumnWidths() { emit columnWidthsReset(); }

    void setModified(bool modified) { modified_ = modified; }
    void setCanSort(bool canSort) { canSort_ = canSort; }
    void setDirection(SortDirection direction) { sortDirection_ = direction; }
    // Sorting by col uses compare (SortStyle::Custom) instead of comparing the texts.
    void setColumnCompare(int col, SortCompare compare);

    // A completed header click: sets the direction by the header rules, then sorts by that
    // column.
    void headerClicked(int col, bool rightButton);
    // A character typed into the grid: next row below whose sort-column text starts with it
    // (ASCII letters in either case).
    void typeAhead(char32_t ch);

    // A protocol file has replaced the content: the current row is announced as selected (the
    // selection signals of the load came before the cells), then loaded.
    void finishLoad(const QString& fileName);

signals:
    // The operator (or a command) chose this row; race control offers START or STOP for it.
    void rowSelected(int row);
    void cellChanged(int col, int row);
    // Rows were added, removed or reordered.
    void rowsChanged();
    void currentChanged(int row);
    void columnWidthsReset();
    void loaded(const QString& fileName);

private:
    void setCurrent(int row);

    std::array<SortCompare, kColCount> compares_;
};

// Lower case as the Windows ANSI code page has it (ASCII, the Latin-1 letters, and the S and Z
// with caron, OE and Y with diaeresis of Windows-1252); the sort ignores letter case by it.
char32_t ansiLower(char32_t c);
