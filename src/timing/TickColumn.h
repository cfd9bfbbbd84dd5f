#pragma once

#include "base/StrictInt.h"
#include "timing/ProtocolTable.h"

#include <cstdint>
#include <optional>

// The protocol's hidden fifth column (ProtocolContent::kColTick) means two things by the row's
// state. While the competitor runs (his time column empty) it holds the tick he started at; once
// he has finished, his time in milliseconds, which the time column shows as text. Empty: he has
// not started. A loaded protocol may hold text there that is no number: such a row neither runs
// nor has a time in milliseconds.
namespace TickColumn {

// START: the competitor runs from tick on.
inline void setStartTick(ProtocolTable& table, int row, std::int32_t tick) {
    table.setCell(ProtocolContent::kColTick, row, intToStr(tick));
}

// STOP: the start tick gives way to the run's time in milliseconds.
inline void setFinishMs(ProtocolTable& table, int row, std::int32_t ms) {
    table.setCell(ProtocolContent::kColTick, row, intToStr(ms));
}

// The start tick of a row that runs: no time, and a number in the tick column.
inline std::optional<std::int32_t> startTick(const ProtocolContent& table, int row) {
    if (!table.getCell(ProtocolContent::kColTime, row).empty())
        return std::nullopt;
    return tryStrToInt(table.getCell(ProtocolContent::kColTick, row));
}

// The time in milliseconds of a row that has finished: a time, and a number in the tick column.
inline std::optional<std::int32_t> finishMs(const ProtocolContent& table, int row) {
    if (table.getCell(ProtocolContent::kColTime, row).empty())
        return std::nullopt;
    return tryStrToInt(table.getCell(ProtocolContent::kColTick, row));
}

} // namespace TickColumn
