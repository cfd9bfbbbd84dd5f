#pragma once

#include "display/TimeText.h"
#include "timing/ProtocolTable.h"

#include <string>

// A protocol as a long race leaves it: the header row and `rows` ranked finishers with place,
// start number, time text, split and milliseconds, then the spare row.
inline void fillRankedProtocol(ProtocolTable& table, int rows) {
    table.setupTable();
    table.setRowCount(rows + 2);
    for (int r = 1; r <= rows; ++r) {
        const int ms = 55000 + r * 37;
        table.setCell(ProtocolTable::kColPlace, r, std::to_string(r));
        table.setCell(ProtocolTable::kColNumber, r, std::to_string(100 + r));
        table.setCell(ProtocolTable::kColTime, r, formatTime(ms, 2));
        table.setCell(ProtocolTable::kColSplit, r, formatTime(r * 30000, 2));
        table.setCell(ProtocolTable::kColTick, r, std::to_string(ms));
    }
}
