/*
 * Translates between a competitor's status, the texts that stand for it in the protocol, and the
 * compact form a status row keeps in its tick cell. One table of words serves both directions:
 * status to text by enum value, cell to status by text. The hand-time functions test and strip a
 * suffix of the same cell, while KeptState writes and reads one letter followed by a number.
 */
#include "timing/CompetitorStatus.h"

#include "base/StrictInt.h"
#include "timing/ProtocolTable.h"

#include <array>

namespace {
struct StatusWords {
    CompetitorStatus status;
    const char* text;
    const char* name;
};
constexpr std::array<StatusWords, 3> kStatuses{{
    {CompetitorStatus::DidNotStart, "n. a.", "Nicht angetreten"},
    {CompetitorStatus::GaveUp, "aufg.", "Aufgegeben"},
    {CompetitorStatus::Disqualified, "disq.", "Disqualifiziert"},
}};

// The size test comes first because the loop indexes b by the length of a. Bytes outside A to Z
// must match exactly.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
} // namespace

const char* statusText(CompetitorStatus status) {
    for (const StatusWords& w : kStatuses)
        if (w.status == status)
            return w.text;
    return "";
}

const char* statusName(CompetitorStatus status) {
    for (const StatusWords& w : kStatuses)
        if (w.status == status)
            return w.name;
    return "";
}

std::optional<CompetitorStatus> statusOfTime(std::string_view timeCell) {
    for (const StatusWords& w : kStatuses)
        if (equalIgnoringAsciiCase(timeCell, w.text))
            return w.status;
    return std::nullopt;
}

std::optional<CompetitorStatus> statusOf(const ProtocolContent& table, int row) {
    return statusOfTime(table.getCell(ProtocolContent::kColTime, row));
}

bool isHandTime(std::string_view timeCell) {
    // Strictly longer: a cell holding nothing but the mark has no time in it and is no hand time.
    return timeCell.size() > kHandTimeMark.size() &&
           equalIgnoringAsciiCase(timeCell.substr(timeCell.size() - kHandTimeMark.size()),
                                  kHandTimeMark);
}

std::string_view withoutHandMark(std::string_view timeCell) {
    return isHandTime(timeCell) ? timeCell.substr(0, timeCell.size() - kHandTimeMark.size())
                                : timeCell;
}

namespace KeptState {
std::string encode(const Kept& kept) {
    // Kind 0 becomes the empty text whatever the value, and decode turns that back into a default
    // Kept.
    if (kept.kind == 0)
        return {};
    return std::string(1, kept.kind) + intToStr(kept.value);
}

std::optional<Kept> decode(std::string_view tickCell) {
    if (tickCell.empty())
        return Kept{};
    const char kind = tickCell.front();
    if (kind != kRunning && kind != kFinished && kind != kHandFinished)
        return std::nullopt;
    // A start tick may be negative (the counter's 32 bits wrap); a time never is.
    const std::optional<std::int32_t> value = tryStrToInt(tickCell.substr(1));
    // So "S-5" decodes to a start tick of -5, while "Z-5" and a letter without a number give none.
    if (!value || (kind != kRunning && *value < 0))
        return std::nullopt;
    return Kept{kind, *value};
}
} // namespace KeptState
