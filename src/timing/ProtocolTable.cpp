#include "timing/ProtocolTable.h"

#include "base/RaceTimerError.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {
const char* const kHeaders[] = {"Platz", "Nr.", "Zeit", "Split", ""};

std::string lowerKey(const std::string& text) {
    std::string key(text);
    for (char& c : key)
        c = ansiLowerChar(c);
    return key;
}

int byteCompare(std::string_view a, std::string_view b) {
    // std::string_view compares through char_traits<char>, which compares as unsigned char.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

char ansiLowerChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<char>(u + 0x20);
    switch (u) {
    case 0x8A: // S caron
    case 0x8C: // OE
    case 0x8E: // Z caron
        return static_cast<char>(u + 0x10);
    case 0x9F: // Y diaeresis
        return static_cast<char>(0xFF);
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

void ProtocolTable::setCurrent(int row) {
    currentRow_ = row;
    emit currentChanged(row);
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
    emit rowsChanged();
    emit rowSelected(1);
    setCurrent(1);
}

void ProtocolTable::clearTable() {
    if (currentRow_ != 1) {
        emit rowSelected(1);
        setCurrent(1);
    }
    rows_.resize(kMinRows);
    rows_[1] = Row{};
    modified_ = true;
    emit rowsChanged();
    emit rowSelected(1);
}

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
        const int c = custom ? compare(keys[a], keys[b]) : byteCompare(keys[a], keys[b]);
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
    emit rowsChanged();
    if (newCurrent != currentRow_)
        selectRow(newCurrent);
}

void ProtocolTable::selectRow(int row) {
    if (row == currentRow_)
        return;
    checkCell(0, row);
    emit rowSelected(row);
    setCurrent(row);
}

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
    if (rightButton)
        sortDirection_ = SortDirection::Descending;
    else if (sortDirection_ == SortDirection::Descending)
        sortDirection_ = SortDirection::Ascending;
    else
        sortDirection_ = col == sortCol_ ? SortDirection::Descending : SortDirection::Ascending;
    sortByColumn(col);
}

void ProtocolTable::typeAhead(char ch) {
    const char wanted = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 0x20) : ch;
    auto matches = [&](int r) {
        const std::string& text =
            rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(sortCol_)];
        if (text.empty())
            return false;
        char first = text.front();
        if (first >= 'A' && first <= 'Z')
            first = static_cast<char>(first + 0x20);
        return first == wanted;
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
