#include "timing/ProtocolTable.h"

#include "base/FileEncoding.h"
#include "base/RaceTimerError.h"
#include "base/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {
const char* const kHeaders[] = {"Platz", "Nr.", "Zeit", "Split", ""};
constexpr int kBorderSlop = 5;

std::string lowerKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        appendChar(key, ansiLower(nextChar(text, pos)));
    return key;
}

char32_t asciiLower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}
} // namespace

char32_t ansiLower(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    switch (c) {
    case 0x0160: // S caron
    case 0x0152: // OE
    case 0x017D: // Z caron
        return c + 1;
    case 0x0178: // Y diaeresis
        return 0xFF;
    default:
        return c;
    }
}

ProtocolTable::ProtocolTable() : rows_(kMinRows) {}

void ProtocolTable::checkCell(int col, int row) const {
    if (col < 0 || col >= kColCount || row < 0 || row >= rowCount())
        throw RaceTimerError("Grid index out of range");
}

const std::string& ProtocolTable::getCell(int col, int row) const {
    checkCell(col, row);
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void ProtocolTable::setCell(int col, int row, std::string text) {
    checkCell(col, row);
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
    if (events_.cellChanged)
        events_.cellChanged(col, row);
}

ProtocolTable::Row ProtocolTable::rowTexts(int row) const {
    checkCell(0, row);
    return rows_[static_cast<std::size_t>(row)];
}

void ProtocolTable::raiseRowSelected(int row) {
    if (events_.rowSelected)
        events_.rowSelected(row);
}

void ProtocolTable::setCurrent(int row) {
    currentRow_ = row;
    if (events_.currentChanged)
        events_.currentChanged(row);
}

void ProtocolTable::notifyRows() {
    if (events_.rowsChanged)
        events_.rowsChanged();
}

void ProtocolTable::setRowCount(int n) {
    if (n < kMinRows)
        throw RaceTimerError("Rowsize too small");
    if (n == rowCount())
        return;
    rows_.resize(static_cast<std::size_t>(n));
    modified_ = true;
    // The row-selected handler sees the new row count but may still find the old current row.
    if (currentRow_ >= n)
        currentRow_ = 1;
    notifyRows();
    raiseRowSelected(1);
    setCurrent(1);
}

int ProtocolTable::findRow(int col, std::string_view text) const {
    checkCell(col, 0);
    for (int r = 1; r < rowCount(); ++r)
        if (rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] == text)
            return r;
    return -1;
}

void ProtocolTable::clearTable() {
    if (currentRow_ != 1) {
        raiseRowSelected(1);
        setCurrent(1);
    }
    rows_.resize(kMinRows);
    rows_[1] = Row{};
    modified_ = true;
    notifyRows();
    raiseRowSelected(1);
}

void ProtocolTable::sortByColumn(int col) {
    if (!canSort_)
        return;
    checkCell(col, 0);
    sortCol_ = col;
    SortStyle style = SortStyle::Automatic;
    SortCompare compare;
    if (events_.getSortStyle)
        events_.getSortStyle(col, style, compare);
    sortStyle_ = style;
    const bool custom = style == SortStyle::Custom && compare;

    const auto dataRows = static_cast<std::size_t>(rowCount() - 1);
    std::vector<std::string> keys;
    keys.reserve(dataRows);
    for (std::size_t i = 0; i < dataRows; ++i)
        keys.push_back(lowerKey(rows_[i + 1][static_cast<std::size_t>(col)]));

    // A stable sort keeps rows with equal keys in their previous order; only the comparison's
    // sign is reversed for a descending sort, never that tie rule.
    const int sign = sortDirection_ == SortDirection::Descending ? -1 : 1;
    std::vector<std::size_t> order(dataRows);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = custom ? compare(keys[a], keys[b]) : compareInFileOrder(keys[a], keys[b]);
        return sign * c < 0;
    });

    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    sorted.push_back(std::move(rows_[0]));
    int newCurrent = currentRow_;
    for (std::size_t i = 0; i < dataRows; ++i) {
        sorted.push_back(std::move(rows_[order[i] + 1]));
        if (static_cast<int>(order[i]) + 1 == currentRow_)
            newCurrent = static_cast<int>(i) + 1;
    }
    rows_ = std::move(sorted);
    notifyRows();
    if (newCurrent != currentRow_)
        selectRow(newCurrent);
}

void ProtocolTable::selectRow(int row) {
    if (row == currentRow_)
        return;
    checkCell(0, row);
    raiseRowSelected(row);
    setCurrent(row);
}

void ProtocolTable::setSelection(int row) {
    checkCell(0, row);
    setCurrent(row);
}

void ProtocolTable::setColWidth(int col, int width) {
    checkCell(col, 0);
    colWidths_[static_cast<std::size_t>(col)] = width;
    if (events_.columnsChanged)
        events_.columnsChanged();
}

void ProtocolTable::layoutColumns(int clientWidth) {
    setColWidth(0, 52);
    setColWidth(1, 52);
    setColWidth(3, 100);
    setColWidth(4, -1);
    const int rest = clientWidth - colWidth(0) - colWidth(1) - colWidth(3) - kColCount;
    // A window narrower than the fixed columns must not hide "Zeit" (-1 would).
    setColWidth(2, std::max(0, rest));
}

void ProtocolTable::setupTable(int clientWidth) {
    for (int c = 0; c < kColCount; ++c)
        setCell(c, 0, kHeaders[c]);
    layoutColumns(clientWidth);
    setSelection(1);
}

void ProtocolTable::headerClicked(int col, bool rightButton) {
    if (!canSort_)
        return;
    if (rightButton)
        sortDirection_ = SortDirection::Descending;
    else if (sortDirection_ == SortDirection::Descending)
        sortDirection_ = SortDirection::Ascending;
    else
        sortDirection_ = col == sortCol_ ? SortDirection::Descending : SortDirection::Ascending;
    sortByColumn(col);
}

int ProtocolTable::headerColumnAt(int x) const {
    int left = 0;
    for (int c = 0; c < kColCount; ++c) {
        const int w = colWidths_[static_cast<std::size_t>(c)];
        if (w < 0)
            continue;
        const int border = left + w;
        if (std::abs(x - border) <= kBorderSlop)
            return -1;
        if (x >= left && x < border)
            return c;
        left = border + 1;
    }
    return -1;
}

void ProtocolTable::typeAhead(char32_t ch) {
    const char32_t wanted = asciiLower(ch);
    auto matches = [&](int r) {
        const std::string& text =
            rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(sortCol_)];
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
