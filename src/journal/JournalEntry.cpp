/*
 * Builds the CSV text of the race journal: the header with its byte-order mark, and one line for
 * each entry. Both pass through the same joining helper, so separators, quoting and the closing
 * line break agree between them. Two lookup functions turn the event and the fate of an edge into
 * the words of their columns. The code keeps no state and touches no file; it returns text for the
 * caller to append.
 */
#include "journal/JournalEntry.h"

#include "base/CsvField.h"

#include <QString>

#include <initializer_list>

namespace {
std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

std::string joined(std::initializer_list<std::string> fields) {
    std::string line;
    // A flag, not a test for an empty line: with an empty first field the line could still be
    // empty at the second one, and a lost separator would shift every later column.
    bool first = true;
    for (const std::string& f : fields) {
        if (!first)
            line += ';';
        first = false;
        line += csvField(f);
    }
    return line + '\n';
}
} // namespace

const char* journalEventName(JournalEvent event) {
    switch (event) {
    case JournalEvent::ProgramStart:
        return "PROGRAMMSTART";
    case JournalEvent::Start:
        return "START";
    case JournalEvent::Stop:
        return "STOPP";
    case JournalEvent::End:
        return "ENDE";
    case JournalEvent::Reset:
        return "RESET";
    case JournalEvent::TakeBack:
        // The umlaut is written as the bytes of this literal, so the literals must be compiled as
        // UTF-8 to match the file's mark.
        return "ZIELEINLAUF ZURÜCKGENOMMEN";
    case JournalEvent::ProtocolLoaded:
        return "PROTOKOLL GELADEN";
    case JournalEvent::StartListLoaded:
        return "STARTLISTE GELADEN";
    case JournalEvent::BarrierEdge:
        return "LICHTSCHRANKE";
    case JournalEvent::BarrierOpened:
        return "LICHTSCHRANKE GEÖFFNET";
    case JournalEvent::OpenFinish:
        return "OFFENE ZIELZEIT";
    case JournalEvent::OpenFinishAssigned:
        return "ZIELZEIT ZUGEORDNET";
    case JournalEvent::OpenFinishDiscarded:
        return "ZIELZEIT VERWORFEN";
    case JournalEvent::Correction:
        return "KORREKTUR";
    case JournalEvent::ParticipantListLoaded:
        return "TEILNEHMERLISTE GELADEN";
    case JournalEvent::ScheduleArmed:
        return "STARTPLAN";
    case JournalEvent::Departure:
        return "ABFAHRT";
    case JournalEvent::OpenStart:
        return "OFFENE STARTZEIT";
    case JournalEvent::OpenStartAssigned:
        return "STARTZEIT ZUGEORDNET";
    case JournalEvent::OpenStartDiscarded:
        return "STARTZEIT VERWORFEN";
    case JournalEvent::MissedStart:
        return "STARTFENSTER VERSTRICHEN";
    case JournalEvent::MissedStartDismissed:
        return "VORSCHLAG VERWORFEN";
    }
    // Reached only by a value that is no enumerator. The switch has no default, so a compiler can
    // warn when a new event lacks its word.
    return "?";
}

const char* edgeFateName(EdgeFate fate) {
    switch (fate) {
    case EdgeFate::Start:
        return "START";
    case EdgeFate::Stop:
        return "STOPP";
    case EdgeFate::LockedOut:
        return "ignoriert: Sperrzeit 50 ms";
    case EdgeFate::LedRed:
        return "ignoriert: LED rot";
    case EdgeFate::NoCommand:
        return "ignoriert: kein START oder STOPP möglich";
    case EdgeFate::Unchanged:
        return "ignoriert: Leitung unverändert";
    case EdgeFate::OtherEdge:
        return "keine Auslösung (Gegenflanke)";
    case EdgeFate::OpenFinish:
        return "offene Zielzeit";
    case EdgeFate::Departure:
        return "Abfahrt";
    case EdgeFate::EarlyStart:
        return "Frühstart";
    case EdgeFate::OpenStart:
        return "offene Startzeit";
    }
    return "?";
}

std::string journalHeader() {
    // The mark stands outside the joined fields, so csvField never sees it. Merged into one
    // literal with "Datum", its last hex escape would swallow the letters "Da".
    return "\xEF\xBB\xBF" + joined({"Datum", "Uhrzeit", "Ereignis", "Tick", "Zeile", "Nr.", "Zeit",
                                    "Zeit ms", "Split", "Leitung", "Ergebnis", "Bemerkung"});
}

std::string journalLine(const JournalEntry& e) {
    // The order must match the header's twelve columns. Missing values still hold their column:
    // row 0 and an unset ms pass an empty string, while an ms of 0 is written as "0". Line "CTS"
    // with lineOn false gives "CTS aus".
    return joined({
        utf8(e.wallClock.date().toString(QStringLiteral("yyyy-MM-dd"))),
        utf8(e.wallClock.time().toString(QStringLiteral("HH:mm:ss.zzz"))),
        journalEventName(e.event),
        std::to_string(e.tick),
        e.row > 0 ? std::to_string(e.row) : std::string(),
        e.number,
        e.time,
        e.ms ? std::to_string(*e.ms) : std::string(),
        e.split,
        e.lineOn ? e.line + (*e.lineOn ? " ein" : " aus") : std::string(),
        e.fate ? edgeFateName(*e.fate) : std::string(),
        e.note,
    });
}
