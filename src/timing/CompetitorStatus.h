#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ProtocolContent;

// What a competitor can be marked with instead of a time. The protocol's "Zeit" cell holds the
// short text the operator knows ("n. a.", "aufg.", "disq."); such a row never runs, has no time
// and ranks after every competitor with a time. Its hidden tick cell keeps what the row held
// before (keptState), so that lifting the status gives it back.
enum class CompetitorStatus { DidNotStart, GaveUp, Disqualified };

// "n. a.", "aufg.", "disq."
const char* statusText(CompetitorStatus status);
// The menu's words: "Nicht angetreten", "Aufgegeben", "Disqualifiziert".
const char* statusName(CompetitorStatus status);
// The status a "Zeit" cell holds; none for a time or an empty cell. Letter case is ignored, as
// the protocol's sort compares lower-cased texts.
std::optional<CompetitorStatus> statusOfTime(std::string_view timeCell);
std::optional<CompetitorStatus> statusOf(const ProtocolContent& table, int row);

// A time typed by hand (a stopwatch, the backup timer) ends in this mark in the "Zeit" cell, so
// that every reader of the results (window, files, report, CSV, live pages) shows it.
inline constexpr std::string_view kHandTimeMark = " H";
bool isHandTime(std::string_view timeCell);
// The time without the hand-time mark (either letter case).
std::string_view withoutHandMark(std::string_view timeCell);

// What a row with a status keeps in its tick cell: empty when he had not started, "S" and the
// start tick when he was on the course, "Z" and the time in ms when he had finished, "H" and
// the ms when that time was a hand time. None of them is a number, so a reader that knows no
// status neither runs such a row nor reads a time from it.
namespace KeptState {
inline constexpr char kRunning = 'S';
inline constexpr char kFinished = 'Z';
inline constexpr char kHandFinished = 'H';

struct Kept {
    // 0: not started; else one of the letters above.
    char kind = 0;
    std::int32_t value = 0;
};
std::string encode(const Kept& kept);
// None when the text is none of the forms above.
std::optional<Kept> decode(std::string_view tickCell);
} // namespace KeptState
