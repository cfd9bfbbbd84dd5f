#pragma once

#include "display/TimeText.h"
#include "timing/ProtocolTable.h"

#include <string>

// A protocol as a long race leaves it: the header row and `rows` ranked finishers with place,
// start number, time text, split and milliseconds, then the spare row.
inline void FillRankedProtocol(ProtocolTable& table, int rows) {
    table.SetupTable(336);
    table.SetRowCount(rows + 2);
    for (int r = 1; r <= rows; ++r) {
        const int ms = 55000 + r * 37;
        table.SetCell(ProtocolTable::kColPlace, r, std::to_string(r));
        table.SetCell(ProtocolTable::kColNumber, r, std::to_string(100 + r));
        table.SetCell(ProtocolTable::kColTime, r, FormatTime(ms, 2));
        table.SetCell(ProtocolTable::kColSplit, r, FormatTime(r * 30000, 2));
        table.SetCell(ProtocolTable::kColTick, r, std::to_string(ms));
    }
}
