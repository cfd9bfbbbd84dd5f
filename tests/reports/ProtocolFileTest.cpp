/*
 * Checks the text form of a race protocol in both directions: a table and its settings become an
 * exact sequence of bytes, and bytes become rows and settings again or are refused. The pure text
 * functions are tested on strings, while saving, loading and autosaving run on files in a
 * temporary folder. The example text and the example rows describe the same table, so either can
 * serve as input or as expected result. Most load tests also watch what surrounds the cells:
 * selection events, the modified mark, the sort order and the settings, which a refused file must
 * leave as they were.
 */
#include "reports/ProtocolFile.h"

#include "ExampleProtocol.h"
#include "FileTestUtil.h"
#include "base/FileEncoding.h"
#include "base/WholeFile.h"
#include "reports/CsvFile.h"
#include "support/SpecialFiles.h"
#include "timing/Ranking.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include <optional>

#include <random>
#include <string>
#include <vector>

namespace {
using Rows = std::vector<ProtocolTable::Row>;

// One display entry with its leading separator, so that repeated entries can be appended directly
// to a section name. The quotes belong to the entry: its inner commas would otherwise split it
// into five fields. It must stay above kExampleFile, whose initialiser reads it while the file's
// constants are set up in order of definition.
const std::string kEntry = ",\"clBlack,0,0,0,clBlack\"";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Settings and layout lines as the program writes them for a table of rowCount rows.
std::string preamble(int rowCount) {
    return "GenerelSettings,0\r\n"
           "FontColSettings" +
           repeat(kEntry, 5) + "\r\nFontRowSettings" + repeat(kEntry, rowCount) +
           "\r\nUserSettings\r\n"
           "-1,-1,-1,-1,-1,-1,-1,-1,-1\r\n";
}

// Cells holding a comma are quoted, empty ones are left bare, and the header of the fifth column
// is empty, which gives its line a trailing comma. The fifth column is the time in milliseconds:
// "58,91" is 58910 and "1.02,37" is 60000 + 2370 = 62370. In the row without a time it is the
// start tick, 1060000.
const std::string kExampleFile = "GenerelSettings,0\r\n"
                                 "FontColSettings" +
                                 repeat(kEntry, 5) + "\r\nFontRowSettings" + repeat(kEntry, 5) +
                                 "\r\n"
                                 "UserSettings\r\n"
                                 "-1,-1,-1,-1,-1,-1,-1,-1,-1\r\n"
                                 "Platz,Nr.,Zeit,Split,\r\n"
                                 "1,12,\"58,91\",\"30,00\",58910\r\n"
                                 "2,7,\"1.02,37\",\"0,00\",62370\r\n"
                                 "-,3,,\"1.00,00\",1060000\r\n"
                                 "-,,,,\r\n";

// The cells of kExampleFile after unquoting. Row 0 is the header, row 3 a competitor still
// running, and row 4 the spare row with only a dash as its place. The two constants must be
// changed together.
const Rows kExampleRows = {
    {"Platz", "Nr.", "Zeit", "Split", ""},
    {"1", "12", "58,91", "30,00", "58910"},
    {"2", "7", "1.02,37", "0,00", "62370"},
    {"-", "3", "", "1.00,00", "1060000"},
    {"-", "", "", "", ""},
};

// A table that counts the row-selected events it raises.
struct CountingTable {
    // The lambda keeps a pointer to this object. That holds because the table is a QObject, which
    // can be neither copied nor moved, and so the struct around it cannot be either.
    CountingTable() {
        QObject::connect(&table, &ProtocolTable::rowSelected,
                         [this](int row) { selected.push_back(row); });
    }
    ProtocolTable table;
    std::vector<int> selected;
};

// Tests that touch the disk use this fixture, those on strings alone use the plain ProtocolFile
// suite. The two need different names because GoogleTest does not allow TEST and TEST_F in one
// suite.
class ProtocolFileTest : public TempDirTest {};
} // namespace

TEST(ProtocolFile, WorkedExampleByteForByte) {
    ExampleRace race;
    ASSERT_EQ(allRows(race.table), kExampleRows) << "the race gives the example's table";
    EXPECT_EQ(protocolFileText(race.table, {}), kExampleFile);
}

// The files are Windows-1252, the table UTF-8: umlauts and the euro sign load as those letters
// and are written back byte for byte, to the text file and to the CSV file.
TEST_F(ProtocolFileTest, UmlautsAndTheEuroSignRoundTripByteForByte) {
    // A hex escape takes in every hex digit that follows it, so each one here is followed by a
    // character that is none, as the "r" in "J\xFCrgen". A letter from a to f right after an
    // escape would change the byte.
    const std::string file = "GenerelSettings,0\r\n"
                             "FontColSettings" +
                             repeat(kEntry, 5) + "\r\nFontRowSettings" + repeat(kEntry, 3) +
                             "\r\n"
                             "UserSettings,J\xFCrgen\r\n"
                             "-1,-1,-1,-1,-1,-1,-1,-1,-1\r\n"
                             "Platz,Nr.,Zeit,Split,\r\n"
                             "1,M\xFCller,\"58,91\",\"30,00\",58910\r\n"
                             "-,\"\x80 5\",,\xC4\xD6\xDC\xDF,\r\n";
    const QString name = path("umlaute.txt");
    writeBytes(name, file);
    ProtocolTable table;
    ProtocolFileSettings settings;
    ASSERT_TRUE(loadProtocolFile(table, settings, name).loaded());
    // The expected text here is UTF-8 from the source file, so one byte in the file corresponds to
    // two bytes for "ü" and three for the euro sign. Comparing with the raw file bytes would fail.
    EXPECT_EQ(settings.userSettings, std::vector<std::string>{"Jürgen"});
    EXPECT_EQ(allRows(table), (Rows{{"Platz", "Nr.", "Zeit", "Split", ""},
                                    {"1", "Müller", "58,91", "30,00", "58910"},
                                    {"-", "€ 5", "", "ÄÖÜß", ""}}));

    ASSERT_EQ(saveProtocolFile(table, settings, path("wieder.txt")), std::nullopt);
    EXPECT_EQ(readBytes(path("wieder.txt")), file);
    // The CSV file separates with semicolons, so "58,91" and the cell with a blank stand there
    // without the quotes that the protocol file needs.
    ASSERT_EQ(saveCsvFile(table, path("umlaute.csv")), std::nullopt);
    EXPECT_EQ(readBytes(path("umlaute.csv")), "Platz;Nr.;Zeit;Split;\r\n"
                                              "1;M\xFCller;58,91;30,00;58910\r\n"
                                              "-;\x80 5;;\xC4\xD6\xDC\xDF;\r\n");
}

TEST(ProtocolFile, SettingsLines) {
    ProtocolTable table;
    table.setupTable();
    // One value for each quoting rule: a blank forces quotes, a plain word stays bare, an empty
    // string leaves nothing between two commas, and a quote is doubled inside quotes, so q"
    // becomes "q""".
    ProtocolFileSettings settings{true, {"a b", "x", "", "q\""}};
    const std::string text = protocolFileText(table, settings);
    // The lines are views into text, so the text has to be a named variable that outlives them;
    // splitting the temporary result directly would leave them dangling.
    const std::vector<std::string_view> lines = splitLines(text);
    // Four settings lines, the layout line, the header and the one further row that setupTable
    // provides make seven.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "GenerelSettings,1");
    EXPECT_EQ(lines[2], "FontRowSettings" + repeat(kEntry, 2)) << "one entry per row";
    EXPECT_EQ(lines[3], "UserSettings,\"a b\",x,,\"q\"\"\"");
}

TEST_F(ProtocolFileTest, SaveWritesTheFileAndLeavesTheTable) {
    ExampleRace race;
    // Cleared first, so that the check after saving can tell whether the save itself marked the
    // table as changed.
    race.table.setModified(false);
    const QString name = path("race.txt");
    EXPECT_EQ(saveProtocolFile(race.table, {}, name), std::nullopt);
    EXPECT_EQ(readBytes(name), kExampleFile);
    EXPECT_EQ(allRows(race.table), kExampleRows);
    EXPECT_FALSE(race.table.modified());
    // Overwriting an existing, longer file leaves nothing of it behind.
    writeBytes(name, std::string(5000, 'z'));
    EXPECT_EQ(saveProtocolFile(race.table, {}, name), std::nullopt);
    EXPECT_EQ(readBytes(name), kExampleFile);
}

TEST_F(ProtocolFileTest, AutosaveOfAFreshProgramWritesSevenLines) {
    ProtocolTable table;
    table.setupTable();
    // autosaveProtocol takes only a base name and writes relative to the current folder. The test
    // therefore moves into the temporary folder and goes back before the checks, so that later
    // tests start from the usual place.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const auto error = autosaveProtocol(table, {}, "T");
    QDir::setCurrent(previous);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(autosaveFileName("T"), "T.txt");
    EXPECT_EQ(readBytes(path("T.txt")), preamble(2) + "Platz,Nr.,Zeit,Split,\r\n,,,,\r\n");
}

// The autosave replaces the file of the last session; a race in it is kept under a dated name
// from that file's own time, never over another file.
TEST_F(ProtocolFileTest, AutosaveKeepsAnOlderRaceBesideIt) {
    ProtocolTable fresh;
    fresh.setupTable();
    // The text of a protocol without any competitor. As the old file it is the case where nothing
    // is worth keeping.
    const std::string freshText = protocolFileText(fresh, {});
    ExampleRace race;
    const std::string raceText = protocolFileText(race.table, {});
    // The dated name goes down to the minute and drops the seconds: 18:02:40 gives 18-02 and is
    // not rounded up to 18-03.
    const QDateTime oldTime(QDate(2026, 12, 14), QTime(18, 2, 40));
    struct Case {
        const char* what;
        std::optional<std::string> old; // the file before the autosave, if any
        const ProtocolTable& table;
        QStringList taken;    // dated names that exist already
        // Compared as a list, so the order counts. The names are in character order, in which "-"
        // comes before ".": the file ending in "-02-2.txt" therefore precedes the one ending in
        // "-02.txt".
        QStringList expected; // the folder afterwards
        QString keptAs;       // where the old bytes are then, if kept
    };
    // The old file is kept if its content would be lost: a race that differs from the new text, or
    // bytes that are no protocol. It is simply replaced when it is an empty protocol or equals
    // what is being written. With the plain dated name and "-2" both taken, the next free one is
    // "-3".
    const Case cases[] = {
        {"no old file", std::nullopt, race.table, {}, {"T.txt"}, {}},
        {"a race replaced by an empty protocol",
         raceText,
         fresh,
         {},
         {"T-2026-12-14-18-02.txt", "T.txt"},
         "T-2026-12-14-18-02.txt"},
        {"the same race again", raceText, race.table, {}, {"T.txt"}, {}},
        {"an empty protocol replaced", freshText, race.table, {}, {"T.txt"}, {}},
        {"not a protocol at all",
         std::string("Notizen\r\n"),
         fresh,
         {},
         {"T-2026-12-14-18-02.txt", "T.txt"},
         "T-2026-12-14-18-02.txt"},
        {"the dated name is taken",
         raceText,
         fresh,
         {"T-2026-12-14-18-02.txt", "T-2026-12-14-18-02-2.txt"},
         {"T-2026-12-14-18-02-2.txt", "T-2026-12-14-18-02-3.txt", "T-2026-12-14-18-02.txt",
          "T.txt"},
         "T-2026-12-14-18-02-3.txt"},
    };
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so each starts by emptying it; a dated file left from the
        // case before would otherwise shift the expected suffix.
        for (const QString& e : entries())
            QFile::remove(path(e));
        for (const QString& t : c.taken)
            writeBytes(path(t), "taken");
        if (c.old) {
            // The time is set after the bytes are written, since writing would set it to now. Qt
            // changes a file's time only through an open file, and the block ends before the
            // autosave so that the file is closed by then.
            writeBytes(path("T.txt"), *c.old);
            QFile f(path("T.txt"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(oldTime, QFileDevice::FileModificationTime));
        }
        EXPECT_EQ(autosaveProtocol(c.table, {}, QStringLiteral("T")), std::nullopt);
        EXPECT_EQ(entries(), c.expected);
        EXPECT_EQ(readBytes(path("T.txt")), protocolFileText(c.table, {}));
        if (!c.keptAs.isEmpty()) {
            EXPECT_EQ(readBytes(path(c.keptAs)), *c.old);
        }
        // Files that already had a dated name must keep their own bytes, not merely still exist.
        for (const QString& t : c.taken)
            EXPECT_EQ(readBytes(path(t)), "taken");
    }
    QDir::setCurrent(previous);
}

// CR LF counts as one line end, while LF CR counts as two and gives an empty line between them. A
// line end at the very end opens no further line, so "a\r\n" is one line, but "\r\n\r\n" is two
// empty ones.
TEST(ProtocolFile, splitLines) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    // The last case needs the explicit length 9, because a string built from the bare literal
    // would stop at its NUL. Splitting ends at that NUL too: "b" is still a line, whereas "c" and
    // "d" are dropped.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\rb\n\n", {"a", "", "b", ""}},
        {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST(ProtocolFile, ParseAcceptedFiles) {
    const std::string layout = "-1,-1,-1,-1,-1,-1,-1,-1,-1";
    struct Case {
        const char* what;
        std::string file;
        // Empty if the file has no GenerelSettings line, which is different from a line whose
        // value is not 1: that one gives false.
        std::optional<bool> flag;
        std::vector<std::string> user;
        Rows rows;
    };
    const Rows twoRows = {{"Platz", "Nr.", "Zeit", "Split", ""},
                          {"1", "7", "5,00", "0,00", "5000"}};
    const std::string twoRowLines = "Platz,Nr.,Zeit,Split,\r\n1,7,\"5,00\",\"0,00\",5000\r\n";
    // The settings sections are optional but tested in a fixed order. The first line that matches
    // no section still to come is taken as the layout line and skipped unread, and everything
    // after it is rows. That is why GenerelSettings after FontColSettings sets no flag: its turn
    // is over, so it is passed over as the layout line.
    const Case cases[] = {
        {"example", kExampleFile, false, {}, kExampleRows},
        {"flag set", "GenerelSettings,1\r\n" + layout + "\r\n" + twoRowLines, true, {}, twoRows},
        {"flag other than 1",
         "GenerelSettings,yes,1\r\n" + layout + "\r\n" + twoRowLines,
         false,
         {},
         twoRows},
        {"no settings lines: the first line is the layout line",
         "anything at all\r\n" + twoRowLines,
         std::nullopt,
         {},
         twoRows},
        {"user settings",
         "UserSettings,\"a b\",,c\r\n" + layout + "\r\n" + twoRowLines,
         std::nullopt,
         {"a b", "", "c"},
         twoRows},
        {"display entries of any number and form",
         "FontColSettings\r\nFontRowSettings,x,\"y,z\",1,2,3,4,5,6,7\r\n" + layout + "\r\n" +
             twoRowLines,
         std::nullopt,
         {},
         twoRows},
        {"sections out of order: a late one is the layout line",
         "FontColSettings\r\nGenerelSettings,1\r\n" + twoRowLines,
         std::nullopt,
         {},
         twoRows},
        {"lone LF and lone CR, no final line end",
         "GenerelSettings,0\nUserSettings\r" + layout +
             "\nPlatz,Nr.,Zeit,Split,\r1,7,\"5,00\",\"0,00\",5000",
         false,
         {},
         twoRows},
        {"the layout line is passed over whatever it holds",
         "GenerelSettings,0\r\n,,,\"\r\n" + twoRowLines,
         false,
         {},
         twoRows},
        {"row lines with fewer fields get empty cells",
         "GenerelSettings,0\r\n" + layout + "\r\nA,B\r\n\r\n-,9\r\n",
         false,
         {},
         {{"A", "B", "", "", ""}, {"", "", "", "", ""}, {"-", "9", "", "", ""}}},
        {"blanks around fields",
         "GenerelSettings , 1\r\n" + layout + "\r\n a , b \r\n\t1,\t2\r\n",
         true,
         {},
         {{"a", "b", "", "", ""}, {"1", "2", "", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto content = parseProtocolFile(c.file);
        // An assertion rather than an expectation, because the checks below dereference the
        // result.
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(content->generalSettingsFlag, c.flag);
        EXPECT_EQ(content->userSettings, c.user);
        EXPECT_EQ(content->rows, c.rows);
    }
}

namespace {
struct BadFile {
    const char* what;
    std::string bytes;
};

// Used by both the parser test and the load test, so a new entry here is checked for refusal and
// for leaving the table alone. Each entry breaks one thing in an otherwise plausible file or is no
// protocol at all.
std::vector<BadFile> malformedFiles() {
    const std::string layout = "-1,-1,-1,-1,-1,-1,-1,-1,-1\r\n";
    const std::string rows = "Platz,Nr.,Zeit,Split,\r\n-,,,,\r\n";
    const std::string full = preamble(2) + rows;
    // At least two rows are needed, so a header alone is refused, and so is a row with more than
    // five fields. The time "1.02 37" shows why times with a blank need quotes: were the blank
    // kept inside the cell, that line would have five fields and pass. In the NUL case only the
    // first 40 bytes count, which end inside the FontColSettings line, although a complete file
    // follows.
    return {
        {"empty file", ""},
        {"only line ends", "\r\n\r\n\r\n"},
        {"empty first line", "\r\n" + layout + rows},
        {"blank first line", "  \t\r\n" + layout + rows},
        {"GenerelSettings without its value", "GenerelSettings\r\n" + layout + rows},
        {"GenerelSettings with an empty value list", "GenerelSettings \r\n" + layout + rows},
        {"ends after the first section", "GenerelSettings,0\r\n"},
        {"ends before the user settings test",
         "GenerelSettings,0\r\nFontColSettings" + repeat(kEntry, 5) + "\r\nFontRowSettings\r\n"},
        {"empty line where a section is tested", "GenerelSettings,0\r\n\r\n" + layout + rows},
        {"settings and layout, no rows", preamble(2)},
        {"header row only", preamble(1) + "Platz,Nr.,Zeit,Split,\r\n"},
        {"a row line with six fields", preamble(2) + "Platz,Nr.,Zeit,Split,\r\n1,7,5 00,0,0,1\r\n"},
        {"an unquoted time with a space", preamble(3) + rows + "1,7,1.02 37,0,62370\r\n"},
        {"a NUL byte cuts the file short", full.substr(0, 40) + std::string(1, '\0') + full},
        {"a text file that is no protocol", "Einkaufsliste\r\nBrot\r\n"},
        {"binary bytes", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        {"truncated within the settings", full.substr(0, 60)},
    };
}
} // namespace

TEST(ProtocolFile, ParseRefusesMalformedFiles) {
    for (const auto& bad : malformedFiles())
        EXPECT_FALSE(parseProtocolFile(bad.bytes).has_value()) << bad.what;
}

TEST_F(ProtocolFileTest, MalformedFileLeavesTheProtocolUntouched) {
    for (const auto& bad : malformedFiles()) {
        SCOPED_TRACE(bad.what);
        // A new race for each file, so that damage done by one refused file cannot be hidden by,
        // or blamed on, the next.
        ExampleRace race;
        int selections = 0;
        QObject::connect(&race.table, &ProtocolTable::rowSelected, [&] { ++selections; });
        const Rows before = allRows(race.table);
        const int currentBefore = race.table.currentRow();
        // Both values differ from the defaults, false and an empty list, so a load that reset the
        // settings before refusing the file would be noticed.
        ProtocolFileSettings settings{true, {"keep"}};
        const QString name = path("bad.txt");
        writeBytes(name, bad.bytes);

        const LoadResult result = loadProtocolFile(race.table, settings, name);

        // The error is a message for the user, a caption and a text in which a bare CR separates
        // the sentence from the file name. The event count matters as well as the cells: filling
        // the table and then restoring it would pass a comparison of rows but could raise
        // selections.
        EXPECT_EQ(result.status, LoadStatus::Malformed);
        EXPECT_FALSE(result.loaded());
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->caption, "Error");
        EXPECT_EQ(result.error->text,
                  "Die Datei konnte nicht als Protokoll gelesen werden:\r" + name.toStdString());
        EXPECT_EQ(allRows(race.table), before);
        EXPECT_EQ(race.table.currentRow(), currentBefore);
        EXPECT_EQ(selections, 0);
        EXPECT_TRUE(settings.generalSettings);
        EXPECT_EQ(settings.userSettings, std::vector<std::string>{"keep"});
    }
}

// A file that cannot be opened gives a status without a message, unlike the malformed and refused
// ones, so a caller has to look at the status and cannot rely on the error being set.
TEST_F(ProtocolFileTest, UnreadableFileChangesNothingAndSaysNothing) {
    const QString name = path("missing.txt");
    ExampleRace race;
    ProtocolFileSettings settings{true, {"keep"}};
    const LoadResult result = loadProtocolFile(race.table, settings, name);
    EXPECT_EQ(result.status, LoadStatus::Unreadable);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(allRows(race.table), kExampleRows);
    EXPECT_TRUE(settings.generalSettings);
    EXPECT_EQ(settings.userSettings, std::vector<std::string>{"keep"});
}

// A device never ends and a FIFO waits for a writer: neither may take the race with it.
TEST_F(ProtocolFileTest, WhatIsNoRegularFileOrTooLargeIsRefusedWithABox) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    makeFifo(path("fifo"));
    // One byte above the limit, the smallest size that must be refused. A sparse file reaches it
    // without filling the disk.
    makeSparseFile(path("huge.txt"), kWholeFileLimit + 1);
    const std::string notAFile = "Die Datei ist keine gewöhnliche Datei (sondern ein Ordner, "
                                 "ein Gerät oder eine Pipe) und wird nicht gelesen:\r";
    const std::string tooLarge = "Die Datei ist größer als 16 MiB und wird nicht gelesen:\r";
    const struct {
        QString name;
        std::string text;
    } cases[] = {
        {"/dev/zero", notAFile},
        {path("fifo"), notAFile},
        {path("folder"), notAFile},
        {path("huge.txt"), tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ExampleRace race;
        int selections = 0;
        QObject::connect(&race.table, &ProtocolTable::rowSelected, [&] { ++selections; });
        ProtocolFileSettings settings{true, {"keep"}};

        // Opening a FIFO for reading blocks until a writer appears, so a load that did not check
        // the kind of file first would stall the whole test run if called directly.
        const LoadResult result = readWithoutHanging(
            c.name, [&] { return loadProtocolFile(race.table, settings, c.name); });

        EXPECT_EQ(result.status, LoadStatus::Refused);
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->caption, "Error");
        EXPECT_EQ(result.error->text, c.text + c.name.toStdString());
        EXPECT_EQ(allRows(race.table), kExampleRows);
        EXPECT_EQ(selections, 0);
        EXPECT_TRUE(settings.generalSettings);
        EXPECT_EQ(settings.userSettings, std::vector<std::string>{"keep"});
    }
}

TEST_F(ProtocolFileTest, LoadReplacesTableAndSettings) {
    CountingTable t;
    // The old table has more rows than the file and a selection further down, so leftover rows or
    // a selection that stays on row 4 would show up after the load.
    fillTable(t.table, {{"x", "x", "x", "x", "x"}, {"y"}, {"z"}, {"w"}, {"v"}, {"u"}});
    t.table.selectRow(4);
    t.table.setModified(false);
    // The selection made just above raised an event of its own; only those from the load may
    // count.
    t.selected.clear();
    ProtocolFileSettings settings{false, {"old"}};
    const QString name = path("example.txt");
    writeBytes(name, kExampleFile);

    const LoadResult result = loadProtocolFile(t.table, settings, name);

    EXPECT_TRUE(result.loaded());
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(allRows(t.table), kExampleRows) << "before any ranking the file order stays";
    EXPECT_TRUE(t.table.modified());
    EXPECT_EQ(t.table.currentRow(), 1);
    // How many events a load raises is left open. What counts is that there is at least one and
    // that the last one names row 1, the first row under the header.
    ASSERT_FALSE(t.selected.empty());
    EXPECT_EQ(t.selected.back(), 1);
    EXPECT_FALSE(settings.generalSettings);
    EXPECT_TRUE(settings.userSettings.empty()) << "emptied even without values in the file";
}

TEST_F(ProtocolFileTest, FlagWithoutItsLineKeepsItsValue) {
    const QString name = path("noflag.txt");
    // The file has no settings section, so "-1" is the layout line. The two settings behave
    // differently then: the flag keeps its old value, while the user settings are emptied.
    writeBytes(name, "-1\r\nPlatz,Nr.,Zeit,Split,\r\n-,,,,\r\n");
    for (bool flag : {false, true}) {
        ProtocolTable table;
        ProtocolFileSettings settings{flag, {"x"}};
        ASSERT_TRUE(loadProtocolFile(table, settings, name).loaded());
        EXPECT_EQ(settings.generalSettings, flag);
        EXPECT_TRUE(settings.userSettings.empty());
    }
}

TEST_F(ProtocolFileTest, SettingsRoundTrip) {
    ProtocolTable table;
    table.setupTable();
    const ProtocolFileSettings saved{true, {"eins", "zwei drei", "", "a,b", "äöü €"}};
    const QString name = path("settings.txt");
    ASSERT_EQ(saveProtocolFile(table, saved, name), std::nullopt);
    // Starts with the defaults, so the flag and all five values compared below can only come from
    // the file.
    ProtocolFileSettings loaded;
    ASSERT_TRUE(loadProtocolFile(table, loaded, name).loaded());
    EXPECT_EQ(loaded.generalSettings, saved.generalSettings);
    EXPECT_EQ(loaded.userSettings, saved.userSettings);
}

TEST_F(ProtocolFileTest, AwkwardCellsRoundTrip) {
    std::string highBytes;
    // Every byte from 0x80 up, including the few to which Windows-1252 assigns no character. They
    // too must get through the conversion to UTF-8 and back.
    for (int b = 0x80; b <= 0xFF; ++b)
        highBytes.push_back(static_cast<char>(b));
    const std::string high = fromFileEncoding(highBytes);
    std::string controls;
    // CR and LF are left out because they would end the line, and NUL because it would end the
    // file.
    for (int b = 1; b < 32; ++b)
        if (b != '\r' && b != '\n')
            controls.push_back(static_cast<char>(b));
    ProtocolTable table;
    // Cells that a careless reader would trim, merge or cut: lone quotes and commas, blanks at
    // either end, a cell of blanks only, a row without content and very long cells. The 3000
    // quotes are doubled on writing and take 6000 characters plus the enclosing pair.
    fillTable(table, {
                         {"1", "a,b", "1.02,37", "x\"y", "62370"},
                         {"\"", "\"\"", ",", " ", ""},
                         {" 7", "7 ", "in side", "  ", "-1"},
                         {controls, "\t", "\x01", "\x1F", "a\tb"},
                         {high, "€", "äöüß", "ÿ", "\u00A0"},
                         {"", "", "", "", ""},
                         {std::string(20000, 'L'), std::string(5000, ','), std::string(3000, '"'),
                          std::string(4000, ' '), "end"},
                         {"", "", "", "", "last"},
                     });
    // setCell takes the column first, then the row. Row 0 is the header, which goes through the
    // same quoting as the other rows and is not checked against fixed titles on loading.
    table.setCell(ProtocolTable::kColPlace, 0, "Pl atz");
    table.setCell(ProtocolTable::kColTick, 0, "hidden,header");
    const Rows saved = allRows(table);
    const QString name = path("awkward.txt");
    ASSERT_EQ(saveProtocolFile(table, {}, name), std::nullopt);
    EXPECT_NE(readBytes(name).find("\"1.02,37\""), std::string::npos) << "times are quoted";

    ProtocolTable loaded;
    ProtocolFileSettings settings;
    ASSERT_TRUE(loadProtocolFile(loaded, settings, name).loaded());
    EXPECT_EQ(allRows(loaded), saved);
}

TEST(ProtocolFile, RandomTablesRoundTrip) {
    // Any cell of characters Windows-1252 holds survives, but for a line break or NUL: those
    // cannot be in one line.
    std::mt19937 rng(4711);
    // Starts at 2 because the parser refuses a file with fewer rows than that.
    std::uniform_int_distribution<int> rowCount(2, 30);
    std::uniform_int_distribution<int> length(0, 8);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int round = 0; round < 500; ++round) {
        ProtocolTable table;
        table.setRowCount(rowCount(rng));
        for (int r = 0; r < table.rowCount(); ++r)
            for (int c = 0; c < table.colCount(); ++c) {
                std::string cell;
                for (int k = length(rng); k > 0; --k) {
                    const char b = static_cast<char>(byte(rng));
                    // A line break is turned into a comma, which keeps the length and makes the
                    // separator, the character most in need of quoting, a little more frequent.
                    cell.push_back(b == '\r' || b == '\n' ? ',' : b);
                }
                table.setCell(c, r, fromFileEncoding(cell));
            }
        const ProtocolFileSettings settings{round % 2 == 1, {"u v", ""}};
        // Parsed directly instead of loaded into a table, so no sorting can change the order and
        // the rows can be compared as they stand.
        const auto content = parseProtocolFile(protocolFileText(table, settings));
        ASSERT_TRUE(content.has_value()) << round;
        ASSERT_EQ(content->rows, allRows(table)) << round;
        ASSERT_EQ(content->generalSettingsFlag, settings.generalSettings) << round;
        ASSERT_EQ(content->userSettings, settings.userSettings) << round;
    }
}

TEST_F(ProtocolFileTest, ExampleComesBackSortedByPlaceAfterARanking) {
    ExampleRace race;
    const QString name = path("example.txt");
    ASSERT_EQ(saveProtocolFile(race.table, {}, name), std::nullopt);
    ProtocolFileSettings settings;
    ASSERT_TRUE(loadProtocolFile(race.table, settings, name).loaded());
    // The sort compares the place as text, and "-" comes before the digits. Rows 3 and 4 both have
    // a dash and stay in file order, then places 1 and 2 follow. The load goes into the table that
    // was already ranked, since a new one would keep the file order.
    const Rows expected = {kExampleRows[0], kExampleRows[3], kExampleRows[4], kExampleRows[1],
                           kExampleRows[2]};
    EXPECT_EQ(allRows(race.table), expected);
    EXPECT_EQ(race.table.direction(), SortDirection::Ascending);
    EXPECT_EQ(race.table.sortCol(), ProtocolTable::kColPlace);
}

TEST_F(ProtocolFileTest, ElevenCompetitorsLoadInTextOrderOfPlaces) {
    // Places 1 to 11, then two competitors still running and the spare row.
    std::string file = preamble(15) + "Platz,Nr.,Zeit,Split,\r\n";
    // Place 1 becomes number 101 with the time "11,00" and 10000 + 1000 = 11000 milliseconds,
    // place 11 becomes number 111 with "21,00" and 21000, so the shown time and the hidden one
    // agree.
    for (int place = 1; place <= 11; ++place)
        file += std::to_string(place) + "," + std::to_string(100 + place) + ",\"" +
                std::to_string(10 + place) + ",00\",\"0,00\"," +
                std::to_string(10000 + place * 1000) + "\r\n";
    file += "-,201,,\"1,00\",5000\r\n-,202,,\"2,00\",6000\r\n-,,,,\r\n";
    const QString name = path("eleven.txt");
    writeBytes(name, file);

    auto numbers = [](const ProtocolTable& table) {
        std::vector<std::string> out;
        for (int r = 1; r < table.rowCount(); ++r)
            out.push_back(table.getCell(ProtocolTable::kColPlace, r) + "/" +
                          table.getCell(ProtocolTable::kColNumber, r));
        return out;
    };

    // After a ranking in this run: ascending text of "Platz", the unfinished rows first.
    ProtocolTable ranked;
    fillTable(ranked, {{"", "1", "9,00", "", "9000"}});
    // It is the ranking that makes the table sortable. Without this call the load would keep the
    // file order, as the second half of the test shows.
    rankResults(ranked, nullptr);
    ASSERT_TRUE(ranked.canSort());
    ProtocolFileSettings settings;
    ASSERT_TRUE(loadProtocolFile(ranked, settings, name).loaded());
    // Compared as text, "10" and "11" come right after "1" and before "2". The three rows with a
    // dash are equal to each other and keep their order from the file.
    EXPECT_EQ(numbers(ranked), (std::vector<std::string>{
                                   "-/201", "-/202", "-/", "1/101", "10/110", "11/111", "2/102",
                                   "3/103", "4/104", "5/105", "6/106", "7/107", "8/108", "9/109"}));

    // Before any ranking the same file keeps its order.
    ProtocolTable fresh;
    ASSERT_TRUE(loadProtocolFile(fresh, settings, name).loaded());
    EXPECT_EQ(numbers(fresh), (std::vector<std::string>{
                                  "1/101", "2/102", "3/103", "4/104", "5/105", "6/106", "7/107",
                                  "8/108", "9/109", "10/110", "11/111", "-/201", "-/202", "-/"}));
}

TEST_F(ProtocolFileTest, RaceControlSeesTheLoadedCompetitor) {
    // Row 1 of the file is a competitor still running; STOP must be offered for him, with his
    // start tick, although the table's own selection events came before the cells.
    const QString name = path("running.txt");
    writeBytes(name, preamble(2) + "Platz,Nr.,Zeit,Split,\r\n-,3,,\"1.00,00\",1060000\r\n");
    RaceRig rig(2000000);
    ProtocolTable& table = rig.table;
    FakeStartNumberBox& box = rig.box;
    RaceControl& race = rig.race;
    ASSERT_EQ(table.rowCount(), 2) << "the same row count: SetRowCount raises nothing";

    ProtocolFileSettings settings;
    ASSERT_TRUE(loadProtocolFile(table, settings, name).loaded());
    // Stop and not Start, because the loaded row has a start tick but no time yet. The tick comes
    // from the hidden fifth column, so these checks fail if the race control last looked at the
    // row while its cells were still the old ones.
    EXPECT_TRUE(race.enabled(RaceButton::Stop));
    EXPECT_FALSE(race.enabled(RaceButton::Start));
    EXPECT_EQ(race.startTick(), 1060000);
    EXPECT_EQ(box.text(), "3");
}

// An empty tick is fine, as the spare row has one. A blank or "1.5" is reported, since neither is
// a whole number. The rows are numbered as in the table, with the header as row 0, so the header's
// "x" is never reported.
TEST(ProtocolFile, UnreadableTickMessageNamesTheRowsWhoseTickIsNoNumber) {
    struct Case {
        const char* what;
        Rows rows;
        std::optional<std::string> text;
    };
    const std::string tail = " weder gestartet noch gestoppt werden:\rp.txt";
    // One bad row and several bad rows need different German wording, "in Zeile" with "kann" or
    // "in den Zeilen" with "können". In the last case row 2 holds the valid tick "1", so the list
    // goes from 1 straight to 3.
    const Case cases[] = {
        {"ticks and empty cells", kExampleRows, std::nullopt},
        {"the header row is no competitor",
         {{"Platz", "Nr.", "Zeit", "Split", "x"}, {"-", "", "", "", ""}},
         std::nullopt},
        {"one row",
         {kExampleRows[0], {"1", "12", "58,91", "", "12x"}, {"-", "", "", "", ""}},
         "Das Protokoll ist geladen, aber der verborgene Zeitwert in Zeile 1 ('12x') ist keine "
         "Zahl; diese Zeile kann" +
             tail},
        {"two rows",
         {kExampleRows[0],
          {"1", "", "", "", " "},
          {"-", "", "", "", "1"},
          {"-", "", "", "", "1.5"}},
         "Das Protokoll ist geladen, aber der verborgene Zeitwert in den Zeilen 1 (' '), 3 "
         "('1.5') ist keine Zahl; diese Zeilen können" +
             tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProtocolTable table;
        table.setRowCount(static_cast<int>(c.rows.size()));
        for (int r = 0; r < table.rowCount(); ++r)
            for (int col = 0; col < ProtocolTable::kColCount; ++col)
                table.setCell(col, r, c.rows[static_cast<std::size_t>(r)][std::size_t(col)]);
        const auto message = unreadableTickMessage(table, "p.txt");
        // Stops here if only one of the two has a value, so the dereference of the expected text
        // below happens only when there is one.
        ASSERT_EQ(message.has_value(), c.text.has_value());
        if (message) {
            EXPECT_EQ(message->caption, "Error");
            EXPECT_EQ(message->text, *c.text);
        }
    }
}
