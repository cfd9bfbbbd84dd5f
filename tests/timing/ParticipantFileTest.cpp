/*
 * Checks how participant lists are read, first from bytes in memory and then from files loaded
 * into a race. The in-memory tests run tables of cases through one helper that turns a refusal
 * into text, and compare the riders that come out. The file tests write into a temporary
 * directory, load through the start number entry, and look at what reached the protocol, the
 * number box, the race's riders and the journal. Refused files are held against a snapshot taken
 * after a good load, so a partial change shows up.
 */
#include "timing/ParticipantFile.h"
#include "base/RaceTimerError.h"
#include "base/WholeFile.h"
#include "support/RaceRig.h"
#include "support/SpecialFiles.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartNumberEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Participant and outside the unnamed one below. It makes a failed comparison print the fields
// instead of raw bytes.
void PrintTo(const Participant& p, std::ostream* os) {
    *os << "{" << p.number << "|" << p.name << "|" << p.club << "|" << p.category << "|"
        << p.plannedStart << "}";
}

namespace {
using Riders = std::vector<Participant>;

// What the reader makes of the bytes, or the error's text.
struct Parsed {
    Riders riders;
    std::string error;
};
// A refusal becomes a value here, so one bad case fails its own comparison and the remaining cases
// still run. Only RaceTimerError is caught; another exception ends the test.
Parsed parse(std::string_view bytes) {
    try {
        return {parseParticipantList(bytes).riders(), {}};
    } catch (const RaceTimerError& e) {
        return {{}, e.what()};
    }
}

struct Case {
    const char* what;
    std::string bytes;
    Riders expected;
};

void expectRiders(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = parse(c.bytes);
        // Compared before the riders, so that an unexpected refusal shows its reason and not just
        // an empty list.
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.riders, c.expected);
    }
}
} // namespace

// Columns are found by their heading, not their position. The two halves of a split name are
// joined with one blank even when another column lies between them, and a missing half leaves no
// stray blank. A row shorter than the header, such as "8" under two headings, is accepted with its
// other fields empty.
TEST(ParticipantFile, HeaderNamesAreRecognisedInAnyOrderLanguageAndCase) {
    const Riders anna{{"101", "Anna Berg", "RSV Tal", "Damen", "10:00:00"}};
    expectRiders({
        {"German", "Nr.;Name;Verein;Klasse;Startzeit\r\n101;Anna Berg;RSV Tal;Damen;10:00:00\r\n",
         anna},
        {"English", "Bib;Name;Club;Category;Start\n101;Anna Berg;RSV Tal;Damen;10:00:00\n", anna},
        {"other order, case, blanks",
         " startzeit ;KLASSE; team ;name;NR\n10:00:00;Damen;RSV Tal;Anna Berg;101\n", anna},
        {"Startnummer, Kategorie, split name",
         "Vorname;Startnummer;Kategorie;Nachname;Verein;Startzeit\n"
         "Anna;101;Damen;Berg;RSV Tal;10:00:00\n",
         anna},
        {"number column only, unknown columns ignored",
         "Nr;Geburtsjahr\n7;1990\n8\n",
         {{"7", "", "", "", ""}, {"8", "", "", "", ""}}},
        {"first name or last name alone",
         "Nr;Vorname;Nachname\n1;Anna;\n2;;Berg\n",
         {{"1", "Anna", "", "", ""}, {"2", "Berg", "", "", ""}}},
    });
}

// Unquoted fields are trimmed while quoted ones keep their blanks, so " TSV " in quotes stays as
// it is. A line break inside quotes becomes one blank: "Ben\r\nKurz" reads as "Ben Kurz". Rows
// whose fields are all empty, quoted or not, are skipped, and the last row needs no line end.
TEST(ParticipantFile, SeparatorIsTheHeadersAndQuotesAreASpreadsheets) {
    const Riders two{{"1", "Anna Berg", "RSV Tal", "", ""}, {"2", "Ben Kurz", "TSV", "", ""}};
    expectRiders({
        {"semicolon", "Nr.;Name;Verein\n1;Anna Berg;RSV Tal\n2;Ben Kurz;TSV\n", two},
        {"comma", "Nr.,Name,Verein\n1,Anna Berg,RSV Tal\n2,Ben Kurz,TSV\n", two},
        {"tab", "Nr.\tName\tVerein\n1\tAnna Berg\tRSV Tal\n2\tBen Kurz\tTSV\n", two},
        {"CR line ends, blanks trimmed, blank lines skipped",
         "\r\nNr.;Name;Verein\r\r  1 ; Anna Berg ;RSV Tal  \r;;\r2;Ben Kurz;TSV", two},
        {"a header separator inside quotes does not count",
         "Nr.,\"Team;Ort\",Name\n1,\"x;y\",\"A;B\"\n",
         {{"1", "A;B", "", "", ""}}},
        {"separator, doubled quote and line break inside quotes",
         "Nr.,Name,Verein\n1,\"Berg, Anna\",\"RSV \"\"Tal\"\"\"\n"
         "2,\"Ben\r\nKurz\",\" TSV \"\n",
         {{"1", "Berg, Anna", "RSV \"Tal\"", "", ""}, {"2", "Ben Kurz", " TSV ", "", ""}}},
        {"quoted number and empty quoted fields",
         "Nr.;Name\n\"3\";\"\"\n\"\";\"\"\n",
         {{"3", "", "", "", ""}}},
        {"text after a closing quote stays",
         "Nr.;Name\n1;\"Anna\" B.\n",
         {{"1", "Anna B.", "", "", ""}}},
    });
}

// The byte FC before "ller" is not valid UTF-8, so that file is read as Windows-1252 and its 80
// becomes the euro sign. In a number, a letter that Windows-1252 lacks turns into "?", while names
// keep it. The literal with "1;x" is split because a hex escape would otherwise swallow the digit
// that follows.
TEST(ParticipantFile, Utf8WithOrWithoutMarkElseWindows1252) {
    const std::string polish = "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"; // Łukasz Żółć
    expectRiders({
        {"UTF-8 with mark",
         "\xEF\xBB\xBFNr.;Name\n1;" + polish + "\n",
         {{"1", polish, "", "", ""}}},
        {"UTF-8 without mark",
         "Nr.;Name\n1;M\xC3\xBCller\n2;" + polish + "\n",
         {{"1", "M\xC3\xBCller", "", "", ""}, {"2", polish, "", "", ""}}},
        {"Windows-1252",
         "Nr.;Name;Verein\n1;M\xFCller;\x80 Club\n",
         {{"1", "M\xC3\xBCller", "\xE2\x82\xAC Club", "", ""}}},
        // The protocol's files hold numbers as Windows-1252: the rows get what they keep.
        {"number fitted to the files",
         "Nr.;Name\n\xC5\x81"
         "1;x\n1\xC3\xA4;y\n",
         {{"?1", "x", "", "", ""}, {"1\xC3\xA4", "y", "", "", ""}}},
    });
}

namespace {
// Inherits the rig, so the tests reach table, box, race, entry and ticks directly; the tick
// counter starts at 50000.
class ParticipantFileLoad : public ::testing::Test, protected RaceRig {
protected:
    ParticipantFileLoad() : RaceRig(50000) {}
    // The directory is checked here because ASSERT macros need a function returning void and
    // cannot stand in a constructor. A failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QObject::connect(&entry, &StartNumberEntry::journalEntry,
                         [this](const JournalEntry& e) { journal.push_back(e); });
    }
    // Returns the full path, which the expected messages and journal notes contain. The file is
    // closed when f goes out of scope, so the bytes are written out before the caller loads them.
    // EXPECT is used since ASSERT cannot return from a function with a result.
    QString write(const QString& name, std::string_view bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    QTemporaryDir dir;
    // Holds the entries of the start number entry only; race control's own signal is not
    // connected.
    std::vector<JournalEntry> journal;
};
} // namespace

TEST_F(ParticipantFileLoad, AListFillsTheProtocolKeepsTheRidersAndIsJournaled) {
    // The extension in capitals must still be taken as a participant list. The quoted comma is
    // plain text here, since the header separates with semicolons.
    const QString path = write("Teilnehmer.CSV", "Nr.;Name;Verein;Klasse\r\n"
                                                 "101;Anna Berg;\"RSV, Tal\";Damen\r\n"
                                                 "102;Ben Kurz;TSV;Herren\r\n"
                                                 "103;Eva \xC3\x96lz;TSV;Damen\r\n");
    entry.loadStartListFile(path);
    EXPECT_EQ(column(table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"101", "102", "103"}));
    EXPECT_EQ(box.items, (std::vector<std::string>{"101", "102", "103"}));
    ASSERT_EQ(race.participants().size(), 3U);
    EXPECT_EQ(race.participants().find("101")->club, "RSV, Tal");
    ASSERT_EQ(journal.size(), 1U);
    EXPECT_EQ(journal[0].event, JournalEvent::ParticipantListLoaded);
    EXPECT_EQ(journal[0].tick, ticks.now());
    // Classes are counted once each: Damen, Herren, Damen make 2.
    EXPECT_EQ(journal[0].note, path.toStdString() + " (3 Teilnehmer, 2 Klassen)");
}

// A ".txt" list keeps its old meaning: each line is one number, taken whole, and any names
// loaded before go.
TEST_F(ParticipantFileLoad, APlainListStaysAPlainList) {
    entry.loadStartListFile(write("a.csv", "Nr.;Name\n5;X\n"));
    ASSERT_FALSE(race.participants().empty());
    const QString path = write("liste.txt", "101;Anna Berg;Damen\r\nNr.;Name\r\n");
    entry.loadStartListFile(path);
    EXPECT_EQ(column(table, ProtocolTable::kColNumber),
              (std::vector<std::string>{"101;Anna Berg;Damen", "Nr.;Name"}));
    EXPECT_TRUE(race.participants().empty());
    // The first entry comes from the CSV loaded above, so the plain list's entry is at index 1.
    ASSERT_EQ(journal.size(), 2U);
    EXPECT_EQ(journal[1].event, JournalEvent::StartListLoaded);
    EXPECT_EQ(journal[1].note, path.toStdString() + " (2 Startnummern)");
}

// Every fault: its message names the file, the line and the reason, and neither the protocol,
// the box, the riders nor the journal change.
TEST_F(ParticipantFileLoad, BadFilesAreRefusedWithTheirLineAndChangeNothing) {
    // A good list is loaded first, so that a refused file which emptied the race would be noticed;
    // starting empty, that would look like no change.
    entry.loadStartListFile(write("gut.csv", "Nr.;Name\n1;Alt\n2;Auch alt\n"));
    journal.clear();
    const std::vector<std::string> numbers = column(table, ProtocolTable::kColNumber);
    // A copy, so that it keeps the old riders even if a later load changes the race's list.
    const ParticipantList riders = race.participants();

    struct Bad {
        const char* what;
        QString name;
        std::string bytes;
        std::string reason; // after 'Teilnehmerliste "<path>"'
    };
    const std::vector<Bad> cases{
        {"no number column", "a.csv", "Name;Verein\nAnna;TSV\n",
         ", Zeile 1: die Kopfzeile nennt keine Spalte für die Startnummer (\"Nr.\", "
         "\"Startnummer\" oder \"Bib\")"},
        {"a number twice", "b.csv", "Nr;Name\n\n3;A\n12;B\n4;C\n5;D\n12;E\n",
         ", Zeile 7: die Startnummer 12 steht schon in Zeile 4"},
        {"a number twice once trimmed", "c.csv", "Nr;Name\n12;B\n\" 12 \";E\n",
         ", Zeile 3: die Startnummer 12 steht schon in Zeile 2"},
        {"a rider without number", "d.csv", "Nr;Name\n1;A\n;B\n",
         ", Zeile 3: die Zeile hat keine Startnummer"},
        {"an open quote", "e.csv", "Nr;Name\n1;A\n2;\"B\n3;C\n",
         ", Zeile 3: ein Anführungszeichen wird nicht wieder geschlossen"},
        {"a line counted after a line break in quotes", "f.csv", "Nr;Name\n1;\"A\r\nB\"\n;C\n",
         ", Zeile 4: die Zeile hat keine Startnummer"},
        {"two columns for one thing", "g.csv", "Nr;Start;Startzeit\n1;;\n",
         ", Zeile 1: die Kopfzeile nennt die Spalte \"Start\" und die Spalte \"Startzeit\", "
         "die dasselbe meinen"},
        {"a NUL byte", "h.csv", std::string("Nr\n1\n2\0", 7),
         ", Zeile 3: die Datei enthält ein Nullzeichen und ist keine Textdatei; eine "
         "Teilnehmerliste wird als CSV gespeichert"},
        {"header only", "i.csv", "Nr.;Name;Verein\r\n;;\r\n",
         ": die Datei hat nur die Kopfzeile und nennt keine Teilnehmer"},
        {"empty", "j.csv", "\r\n \r\n", ": die Datei ist leer"},
        {"a start time that is no time of day", "k.csv",
         "Nr;Startzeit\n1;10:00:00\n2;10:00:30,5\n3;\n4;10:61:00\n",
         ", Zeile 5: die Startzeit \"10:61:00\" ist keine Uhrzeit (hh:mm:ss)"},
        {"a start column with words in it", "l.csv", "Bib;Start\n1;9:59:30\n2;gleich\n",
         ", Zeile 3: die Startzeit \"gleich\" ist keine Uhrzeit (hh:mm:ss)"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(c.name, c.bytes);
        try {
            entry.loadStartListFile(path);
            // Not fatal, so the comparisons below still show what the wrongly accepted file
            // changed.
            ADD_FAILURE() << "loaded";
        } catch (const RaceTimerError& e) {
            EXPECT_EQ(e.what(), "Teilnehmerliste \"" + path.toStdString() + "\"" + c.reason);
        }
        EXPECT_EQ(column(table, ProtocolTable::kColNumber), numbers);
        EXPECT_EQ(box.items, numbers);
        EXPECT_EQ(race.participants(), riders);
        EXPECT_TRUE(journal.empty());
    }

    // Files that are not read at all.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ordner.csv")));
    // One byte over the limit is the smallest size that has to be refused.
    makeSparseFile(dir.filePath(QStringLiteral("gross.csv")), kWholeFileLimit + 1);
    const std::vector<std::pair<QString, std::string>> unread{
        {QStringLiteral("ordner.csv"), "Die Datei ist keine gewöhnliche Datei (sondern ein "
                                       "Ordner, ein Gerät oder eine Pipe) und wird nicht gelesen"},
        {QStringLiteral("gross.csv"), "Die Datei ist größer als 16 MiB und wird nicht gelesen"},
        {QStringLiteral("fehlt.csv"), "No such file or directory"},
    };
    for (const auto& [name, reason] : unread) {
        SCOPED_TRACE(name.toStdString());
        // Only the path is built, because write() would create the file that is meant to be absent
        // and cannot open a directory.
        const QString path = dir.filePath(name);
        try {
            entry.loadStartListFile(path);
            ADD_FAILURE() << "loaded";
        } catch (const RaceTimerError& e) {
            EXPECT_EQ(e.what(), "Die Teilnehmerliste \"" + path.toStdString() +
                                    "\" lässt sich nicht lesen. " + reason);
        }
        EXPECT_EQ(column(table, ProtocolTable::kColNumber), numbers);
        EXPECT_EQ(race.participants(), riders);
        EXPECT_TRUE(journal.empty());
    }
}
