#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>

// What happened in a race, one entry of the race journal each.
enum class JournalEvent {
    ProgramStart,
    Start,
    Stop,
    End,
    Reset,
    // A finish taken back: the competitor runs again from his original start.
    TakeBack,
    ProtocolLoaded,
    StartListLoaded,
    BarrierEdge,
    // The light barrier's port opened; the note tells how its edges are stamped.
    BarrierOpened,
    // Open finish times: a finish-line edge kept for a competitor still to be named (its tick),
    // given to one (number, time, the open time's tick in the note) or dropped as a false
    // trigger.
    OpenFinish,
    OpenFinishAssigned,
    OpenFinishDiscarded,
    // A correction on a competitor (swap, hand time, start withdrawn, status); the note holds
    // the old and the new value.
    Correction,
    // A participant list loaded by the start-list button; the note names the file and its size.
    ParticipantListLoaded,
    // The start schedule planned (the note: how many, the first, the mapping of the clock of
    // day to the ticks).
    ScheduleArmed,
    // "nach Plan": a start-gate edge as a competitor's departure, with its difference to the
    // plan ("Frühstart" when early).
    Departure,
    // "Startfenster": a start-gate edge in nobody's window kept as an open start time, given to
    // a competitor or dropped.
    OpenStart,
    OpenStartAssigned,
    OpenStartDiscarded,
    // "Startfenster": a window passed without a start ("Nicht angetreten" proposed), and the
    // proposal dismissed by the operator.
    MissedStart,
    MissedStartDismissed,
};

// What became of an edge of a light-barrier line.
enum class EdgeFate {
    Start,
    Stop,
    // Within 50 ms of the trigger that armed its line's lock-out (or of a START).
    LockedOut,
    // START or STOP was available, but its LED was red.
    LedRed,
    // Neither START nor STOP was available (nobody running, the race ended).
    NoCommand,
    // The line reads as it did at the edge before: nothing changed.
    Unchanged,
    // The edge the polarity does not count (the beam closing again).
    OtherEdge,
    // A finish edge for nobody selected (or "Zieleinlauf: Nummern zuordnen"): kept as an open
    // finish time.
    OpenFinish,
    // "nach Plan": the departure of a competitor, in time or late; early by more than the
    // tolerance.
    Departure,
    EarlyStart,
    // "Startfenster": an edge in nobody's window, kept as an open start time.
    OpenStart,
};

// One entry as race control, the light barrier and the load commands hand it over; its texts
// are UTF-8, as the journal writes them.
struct JournalEntry {
    JournalEvent event = JournalEvent::Start;
    std::int32_t tick = 0;
    // The protocol row, 0 when the entry has none.
    int row = 0;
    std::string number;
    // The time as the protocol shows it, and its milliseconds.
    std::string time;
    std::optional<std::int32_t> ms;
    std::string split;
    // A barrier edge: the line ("DSR", "CTS", "DCD", "RI") and the level it went to.
    std::string line;
    std::optional<bool> lineOn;
    std::optional<EdgeFate> fate;
    std::string note;
    // Stamped by the journal when the entry is handed over.
    QDateTime wallClock;

    bool operator==(const JournalEntry&) const = default;

    static JournalEntry of(JournalEvent event, std::int32_t tick) {
        JournalEntry e;
        e.event = event;
        e.tick = tick;
        return e;
    }
};

// The journal is UTF-8 with a byte-order mark: the user's data folder on this system is UTF-8,
// and with the mark both common spreadsheets open the file without asking for its encoding (the
// protocol's own CSV is Windows-1252 for the old programs that read it; nothing old reads this).
// The header's first bytes are the mark; a file begins with it once.
std::string journalHeader();
// One line, ending in "\n"; fields separated by ";" (the times hold commas) and written by
// csvField: quoted when they hold a separator, a quote or a line break, formula-like text
// marked with '.
std::string journalLine(const JournalEntry& entry);

// The words of the columns "Ereignis" and "Ergebnis".
const char* journalEventName(JournalEvent event);
const char* edgeFateName(EdgeFate fate);
