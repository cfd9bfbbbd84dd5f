/*
 * Pins the text that journalLine and journalHeader produce, byte for byte, so a changed column
 * order, quoting rule or German word fails here. Small builders fill one entry each on top of a
 * shared fixed timestamp, and a table pairs each entry with its expected line. The last test walks
 * the event and edge fate enums by number and checks that their words are distinct.
 */
#include "journal/JournalEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {
// The wall clock is fixed so that the expected lines can be literals. Its single-digit hour and 7
// ms also exercise zero padding: 09:05:59.007.
JournalEntry at(JournalEvent event, std::int32_t tick) {
    JournalEntry e = JournalEntry::of(event, tick);
    e.wallClock = QDateTime({2024, 5, 1}, {9, 5, 59, 7});
    return e;
}

struct LineCase {
    const char* name;
    JournalEntry entry;
    std::string line;
};

// The negative tick must come out as a plain -5. Time text and milliseconds are separate fields:
// 1.01,23 shows hundredths, while 61234 keeps the last digit.
JournalEntry stop() {
    JournalEntry e = at(JournalEvent::Stop, -5);
    e.row = 3;
    e.number = "12";
    e.time = "1.01,23";
    e.ms = 61234;
    return e;
}
// The tick is the largest 32-bit signed value, which must be written in full. Row, number and
// times stay unset and give empty columns.
JournalEntry edge(bool on, EdgeFate fate, std::string line = "DSR") {
    JournalEntry e = at(JournalEvent::BarrierEdge, 2147483647);
    e.line = std::move(line);
    e.lineOn = on;
    e.fate = fate;
    return e;
}
// Tick 0 must appear as 0, not as an empty column.
JournalEntry withNumber(std::string number) {
    JournalEntry e = at(JournalEvent::Start, 0);
    e.row = 1;
    e.number = std::move(number);
    e.split = "0,00";
    return e;
}
JournalEntry withNote(std::string note) {
    JournalEntry e = at(JournalEvent::ProtocolLoaded, 1);
    e.note = std::move(note);
    return e;
}
} // namespace

TEST(journalLine, ColumnsOfEveryKindOfEntry) {
    const LineCase cases[] = {
        {"stop", stop(), "2024-05-01;09:05:59.007;STOPP;-5;3;12;1.01,23;61234;;;;\n"},
        {"edge on", edge(true, EdgeFate::LockedOut),
         "2024-05-01;09:05:59.007;LICHTSCHRANKE;2147483647;;;;;;DSR ein;ignoriert: Sperrzeit 50 "
         "ms;\n"},
        {"start gate edge", edge(true, EdgeFate::Start, "CTS"),
         "2024-05-01;09:05:59.007;LICHTSCHRANKE;2147483647;;;;;;CTS ein;START;\n"},
        {"edge off", edge(false, EdgeFate::OtherEdge),
         "2024-05-01;09:05:59.007;LICHTSCHRANKE;2147483647;;;;;;DSR aus;keine Auslösung "
         "(Gegenflanke);\n"},
        {"end", at(JournalEvent::End, 99), "2024-05-01;09:05:59.007;ENDE;99;;;;;;;;\n"},
        // The protocol's texts are written as they are, in UTF-8 like the journal.
        {"number with an umlaut and a euro sign", withNumber("Müller €"),
         "2024-05-01;09:05:59.007;START;0;1;Müller €;;;0,00;;;\n"},
        // Separators, quotes and line breaks inside a field are quoted.
        {"separator quoted", withNumber("1;2"),
         "2024-05-01;09:05:59.007;START;0;1;\"1;2\";;;0,00;;;\n"},
        {"quote doubled", withNote("a \"b\".txt"),
         "2024-05-01;09:05:59.007;PROTOKOLL GELADEN;1;;;;;;;;\"a \"\"b\"\".txt\"\n"},
        {"line break quoted", withNote("a\nb"),
         "2024-05-01;09:05:59.007;PROTOKOLL GELADEN;1;;;;;;;;\"a\nb\"\n"},
        // Text that a spreadsheet would take for a formula is marked; numbers and times are not.
        {"formula marked", withNumber("=HYPERLINK(\"http://x\")"),
         "2024-05-01;09:05:59.007;START;0;1;\"'=HYPERLINK(\"\"http://x\"\")\";;;0,00;;;\n"},
        {"command marked", withNumber("+cmd|'/C calc'!A0"),
         "2024-05-01;09:05:59.007;START;0;1;'+cmd|'/C calc'!A0;;;0,00;;;\n"},
        {"negative number kept", withNumber("-7"),
         "2024-05-01;09:05:59.007;START;0;1;-7;;;0,00;;;\n"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(journalLine(c.entry), c.line) << c.name;
}

TEST(journalLine, HeaderBeginsWithTheByteOrderMarkAndNamesEveryColumn) {
    const std::string header = journalHeader();
    EXPECT_EQ(header.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(
        header.substr(3),
        "Datum;Uhrzeit;Ereignis;Tick;Zeile;Nr.;Zeit;Zeit ms;Split;Leitung;Ergebnis;Bemerkung\n");
    // Every line has as many fields as the header.
    const auto fields = [](const std::string& line) {
        // This counts separators, so it suits only entries without a quoted semicolon; the number
        // "1;2" would add one. stop() has none and gives 11, as does the header with its 12
        // columns.
        return std::count(line.begin(), line.end(), ';');
    };
    EXPECT_EQ(fields(journalLine(stop())), fields(header));
}

TEST(journalLine, EveryEventAndFateHasItsOwnWord) {
    std::set<std::string> events;
    // The bound is the last enumerator covered; one added behind it is tested only once the bound
    // moves.
    for (int i = 0; i <= static_cast<int>(JournalEvent::ParticipantListLoaded); ++i)
        events.insert(journalEventName(static_cast<JournalEvent>(i)));
    // The set drops duplicates, so two events sharing a word make it too small. A single "?" would
    // still pass, hence the separate check below.
    EXPECT_EQ(events.size(), static_cast<std::size_t>(JournalEvent::ParticipantListLoaded) + 1);
    EXPECT_EQ(events.count("?"), 0u);
    std::set<std::string> fates;
    for (int i = 0; i <= static_cast<int>(EdgeFate::OtherEdge); ++i)
        fates.insert(edgeFateName(static_cast<EdgeFate>(i)));
    EXPECT_EQ(fates.size(), static_cast<std::size_t>(EdgeFate::OtherEdge) + 1);
    EXPECT_EQ(fates.count("?"), 0u);
}
