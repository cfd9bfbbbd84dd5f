/*
 * Holds the protocol's cells with row 0 as the header, and keeps the current row in step while
 * rows are added, cleared, sorted or moved. ProtocolContent gives checked reading; ProtocolTable
 * changes the rows and tells its listeners through signals. A header click chooses the direction
 * and hands over to sortByColumn, which remembers the column that typeAhead later searches.
 * Selecting a row sends rowSelected before the current row changes and currentChanged after it.
 */
#include "timing/ProtocolTable.h"

#include "base/FileEncoding.h"
#include "base/RaceTimerError.h"
#include "base/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {
// setupTable reads one entry for each column, so there must be at least kColCount of them.
const char* const kHeaders[] = {"Platz", "Nr.", "Zeit", "Split", ""};

// Makes the text that sorting compares; both cases of a letter give the same key, including the
// non-ASCII ones ansiLower knows.
std::string lowerKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // Times and start numbers are ASCII: they take the short way.
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            key.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte));
            ++pos;
        } else {
            appendChar(key, ansiLower(nextChar(text, pos)));
        }
    }
    return key;
}

char32_t asciiLower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}
} // namespace

char32_t ansiLower(char32_t c) {
    // In this block lower case lies 0x20 above upper case, so 0xC4 becomes 0xE4. 0xD7 is the
    // multiplication sign and has no lower case.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    switch (c) {
    case 0x0160: // S caron
    case 0x0152: // OE
    case 0x017D: // Z caron
        // For these three the lower-case letter is the next code point, as 0x0161 after 0x0160.
        return c + 1;
    case 0x0178: // Y diaeresis
        return 0xFF;
    default:
        return c;
    }
}

const std::string& ProtocolContent::getCell(int col, int row) const {
    checkCell(col, row);
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

ProtocolContent::Row ProtocolContent::rowTexts(int row) const {
    checkCell(0, row);
    return rows_[static_cast<std::size_t>(row)];
}

int ProtocolContent::findRow(int col, std::string_view text) const {
    checkCell(col, 0);
    // Starts below the header, so a column's title is never found. The match is exact and the
    // first one wins; -1 means none.
    for (int r = 1; r < rowCount(); ++r)
        if (rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] == text)
            return r;
    return -1;
}

ProtocolTable::ProtocolTable(QObject* parent) : QObject(parent) {}

void ProtocolTable::setCell(int col, int row, std::string text) {
    checkCell(col, row);
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
    emit cellChanged(col, row);
}

// Neither checks the row nor skips an unchanged one; callers see to that where it matters.
void ProtocolTable::setCurrent(int row) {
    currentRow_ = row;
    emit currentChanged(row);
}

void ProtocolTable::setRowCount(int n) {
    if (n < kMinRows)
        throw RaceTimerError("Rowsize too small");
    if (n == rowCount())
        return;
    // Growing adds empty rows at the end, shrinking drops the last ones.
    rows_.resize(static_cast<std::size_t>(n));
    modified_ = true;
    // The row-selected handler sees the new row count but may still find the old current row.
    if (currentRow_ >= n)
        currentRow_ = 1;
    emit rowsChanged();
    emit rowSelected(1);
    setCurrent(1);
}

void ProtocolTable::clearTable() {
    // The selection moves to row 1 while the old rows still exist, so a handler can still read the
    // row being left.
    if (currentRow_ != 1) {
        emit rowSelected(1);
        setCurrent(1);
    }
    rows_.resize(kMinRows);
    // Row 1 survives the resize and has to be blanked; the header in row 0 stays.
    rows_[1] = Row{};
    modified_ = true;
    emit rowsChanged();
    emit rowSelected(1);
}

// The comparison gets lower-cased keys, not the cell texts. An empty one puts the column back to
// automatic sorting.
void ProtocolTable::setColumnCompare(int col, SortCompare compare) {
    checkCell(col, 0);
    compares_[static_cast<std::size_t>(col)] = std::move(compare);
}

void ProtocolTable::sortByColumn(int col) {
    if (!canSort_)
        return;
    checkCell(col, 0);
    sortCol_ = col;
    const SortCompare& compare = compares_[static_cast<std::size_t>(col)];
    const bool custom = static_cast<bool>(compare);
    sortStyle_ = custom ? SortStyle::Custom : SortStyle::Automatic;

    const auto dataRows = static_cast<std::size_t>(rowCount() - 1);
    // Keys are made once per row instead of in each comparison; keys[i] belongs to row i + 1.
    std::vector<std::string> keys;
    keys.reserve(dataRows);
    for (std::size_t i = 0; i < dataRows; ++i)
        keys.push_back(lowerKey(rows_[i + 1][static_cast<std::size_t>(col)]));

    // A stable sort keeps rows with equal keys in their previous order; only the comparison's
    // sign is reversed for a descending sort, never that tie rule.
    const int sign = sortDirection_ == SortDirection::Descending ? -1 : 1;
    // order[i] is the old data index of the row that goes to place i. If order starts with 2 and
    // row 3 was current, the current row becomes 1.
    std::vector<std::size_t> order(dataRows);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = custom ? compare(keys[a], keys[b]) : compareInFileOrder(keys[a], keys[b]);
        return sign * c < 0;
    });

    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    // The header goes over first and takes no part in the sort.
    sorted.push_back(std::move(rows_[0]));
    int newCurrent = currentRow_;
    for (std::size_t i = 0; i < dataRows; ++i) {
        sorted.push_back(std::move(rows_[order[i] + 1]));
        if (static_cast<int>(order[i]) + 1 == currentRow_)
            newCurrent = static_cast<int>(i) + 1;
    }
    rows_ = std::move(sorted);
    emit rowsChanged();
    if (newCurrent != currentRow_)
        selectRow(newCurrent);
}

void ProtocolTable::moveRow(int from, int to) {
    checkCell(0, from);
    checkCell(0, to);
    // Q_ASSERT does nothing in a release build, so callers must keep the header row out
    // themselves.
    Q_ASSERT(from > 0 && to > 0);
    if (from == to)
        return;
    const auto f = rows_.begin() + from;
    const auto t = rows_.begin() + to;
    // The rows between shift by one to close the gap. Moving row 2 to 4 turns A B C D into A C D
    // B, and a current row 3 becomes 2.
    if (from < to)
        std::rotate(f, f + 1, t + 1);
    else
        std::rotate(t, f, f + 1);
    int current = currentRow_;
    if (current == from)
        current = to;
    else if (from < to && current > from && current <= to)
        --current;
    else if (to < from && current >= to && current < from)
        ++current;
    // The grid shows the current row as the new order has it.
    const bool currentMoved = current != currentRow_;
    currentRow_ = current;
    emit rowsChanged();
    // Only currentChanged is sent: the same competitor stays current, just under another row
    // number.
    if (currentMoved)
        emit currentChanged(current);
}

void ProtocolTable::selectRow(int row) {
    if (row == currentRow_)
        return;
    checkCell(0, row);
    emit rowSelected(row);
    setCurrent(row);
}

// Unlike selectRow it sends no rowSelected, and it signals currentChanged even when the row is the
// same.
void ProtocolTable::setSelection(int row) {
    checkCell(0, row);
    setCurrent(row);
}

void ProtocolTable::setupTable() {
    for (int c = 0; c < kColCount; ++c)
        setCell(c, 0, kHeaders[c]);
    resetColumnWidths();
    setSelection(1);
}

void ProtocolTable::finishLoad(const QString& fileName) {
    emit rowSelected(currentRow_);
    emit loaded(fileName);
}

void ProtocolTable::headerClicked(int col, bool rightButton) {
    if (!canSort_)
        return;
    // A right click always sorts descending. A left click turns descending into ascending on any
    // column; from ascending it turns to descending only on the column sorted last, so repeated
    // clicks alternate.
    if (rightButton)
        sortDirection_ = SortDirection::Descending;
    else if (sortDirection_ == SortDirection::Descending)
        sortDirection_ = SortDirection::Ascending;
    else
        sortDirection_ = col == sortCol_ ? SortDirection::Descending : SortDirection::Ascending;
    sortByColumn(col);
}

// Looks for a cell of the sort column that begins with the character, ASCII case ignored. The
// search runs from below the current row to the end, then from the top down to it. The current row
// itself is not tested, so pressing the same key again steps through the matches.
void ProtocolTable::typeAhead(char32_t ch) {
    const char32_t wanted = asciiLower(ch);
    auto matches = [&](int r) {
        const std::string& text =
            rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(sortCol_)];
        // An empty cell has no first character for nextChar to read.
        if (text.empty())
            return false;
        std::size_t pos = 0;
        return asciiLower(nextChar(text, pos)) == wanted;
    };
    for (int r = currentRow_ + 1; r < rowCount(); ++r)
        if (matches(r)) {
            selectRow(r);
            return;
        }
    for (int r = 1; r < currentRow_; ++r)
        if (matches(r)) {
            selectRow(r);
            return;
        }
}
