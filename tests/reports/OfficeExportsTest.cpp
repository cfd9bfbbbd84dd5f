// The office exports against a recording fake of the automation servers: the exact calls for the
// example protocol, the texts they carry, and what a failing call leaves behind.
#include "reports/OfficeExports.h"
#include "ExampleProtocol.h"
#include "reports/SpreadsheetWriter.h"
#include "reports/WordExport.h"
#include "support/FakeAutomation.h"
#include "timing/ProtocolTable.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// The path is only handed through: it has to turn up unchanged in the FileOpen line of the log,
// and the tests that use it run against the fake server.
const QString kTemplate = QStringLiteral("/opt/rennen/racetimer.doc");
// The example table's text as the log shows it, in quotes and with tab, carriage return and line
// feed written as escapes. The backslashes are doubled here for that reason; the raw text, with
// real control characters, is checked in the wordProtocolText tests.
const std::string kExampleWordText = "\"Platz\\tNr.\\tZeit\\tSplit\\t\\r\\n"
                                     "1\\t12\\t58,91\\t30,00\\t58910\\r\\n"
                                     "2\\t7\\t1.02,37\\t0,00\\t62370\\r\\n"
                                     "-\\t3\\t\\t1.00,00\\t1060000\\r\\n\"";

// Builds the full log of one undisturbed word-processor export. The failure test cuts this list
// off at the refused call, so the order matters as much as the content. The file name is put
// between the quotes as it is, so a name with characters that the log escapes would not match.
Lines wordLog(const std::string& windowCall, const std::string& fileName, bool close) {
    Lines lines{"cursor hourglass",
                "create Word.Basic",
                "Word.Basic." + windowCall + "()",
                "Word.Basic.FileOpen(\"" + kTemplate.toStdString() + "\")",
                "Word.Basic.Insert(" + kExampleWordText + ")",
                "Word.Basic.LineUp(32700, 1)",
                "Word.Basic.TextToTable(ConvertFrom:=1, NumColumns:=4)",
                "Word.Basic.FileSaveAs(\"" + fileName + "\")"};
    // Closing comes after the save and before the release: the object must still be held to take
    // the call.
    if (close)
        lines.push_back("Word.Basic.AppClose()");
    lines.push_back("release Word.Basic");
    lines.push_back("cursor default");
    return lines;
}

// The spreadsheet calls for the example protocol when no spreadsheet runs yet.
Lines excelLog() {
    // The running server is asked for first and a new one is created when there is none. Another
    // test erases the second entry to get the log for a running server, so "create" has to stay at
    // index 1.
    Lines lines{"getActive Excel.Application",        "create Excel.Application",
                "Excel.Application.visible = true",   "Excel.Application.Workbooks",
                "Excel.Application.Workbooks.add()",  "release Excel.Application.Workbooks.add",
                "release Excel.Application.Workbooks"};
    // Of these texts only "0,00" gets a point, because it has four characters; "58,91" has five
    // and keeps its comma. The fifth field of the table rows is not sent.
    const std::vector<Lines> sheet{{"Platz", "Nr.", "Zeit", "Split"},
                                   {"1", "12", "58,91", "30,00"},
                                   {"2", "7", "1.02,37", "0.00"},
                                   {"-", "3", "", "1.00,00"}};
    // Rows and columns count from 1 on the server, so sheet[0][0] is Cells(1, 1). An empty text is
    // written too: the missing time of number 3 gives Cells(4, 3) = "".
    for (std::size_t r = 0; r < sheet.size(); ++r)
        for (std::size_t c = 0; c < sheet[r].size(); ++c)
            lines.push_back("Excel.Application.Cells(" + std::to_string(r + 1) + ", " +
                            std::to_string(c + 1) + ") = \"" + sheet[r][c] + "\"");
    // The column widths are fitted after the last cell is written. Each object is released after
    // its last use, the inner one before the one it came from, and the application at the very
    // end.
    for (const char* line :
         {"Excel.Application.cells", "Excel.Application.cells.select()",
          "release Excel.Application.cells", "Excel.Application.Selection",
          "Excel.Application.Selection.Columns", "Excel.Application.Selection.Columns.Autofit()",
          "release Excel.Application.Selection.Columns", "release Excel.Application.Selection",
          "release Excel.Application"})
        lines.emplace_back(line);
    return lines;
}

// Tells the lines that can be refused from mere bookkeeping. Property assignments, "getActive" and
// "create" count as calls too.
bool isCall(const std::string& line) {
    // With start position 0, rfind can match only at the beginning, so a "release " further inside
    // a line would not count.
    return line.rfind("release ", 0) != 0 && line.rfind("cursor ", 0) != 0;
}

// Every object a call returned is released exactly once; the refused call returned none.
void expectAllReleased(const Lines& log, const std::string& refused) {
    // Goes by the calls found in the log, so an object that a failed export did not get to is not
    // expected to be released. The application object is left out here; the caller checks it as
    // the last line of the log.
    for (const std::string& line : log) {
        // Stays empty for lines that hand out none of these objects, such as a cell assignment or
        // "Excel.Application.cells.select()".
        std::string object;
        if (line == refused)
            continue;
        // For these property reads the release line carries the same name as the read. The added
        // workbook differs: its call is logged with parentheses and its release without.
        if (line == "Excel.Application.Workbooks" || line == "Excel.Application.cells" ||
            line == "Excel.Application.Selection" || line == "Excel.Application.Selection.Columns")
            object = line;
        else if (line == "Excel.Application.Workbooks.add()")
            object = "Excel.Application.Workbooks.add";
        if (!object.empty()) {
            // A count of 0 would be an object left held, a count of 2 a double release.
            EXPECT_EQ(std::count(log.begin(), log.end(), "release " + object), 1) << object;
        }
    }
}

// Server and cursor write into the same log, so one list shows how cursor changes and calls follow
// each other. The order of the members matters: the cursor needs the automation's log, and the
// exports need automation, cursor and window, so they are built last and destroyed before them.
class OfficeExportsTest : public ::testing::Test {
protected:
    FakeAutomation automation;
    FakeScreenCursor cursor{automation.log};
    QObject window;
    OfficeExports exports{automation, cursor, &window};
    ExampleRace example;

    // Counts the writers in the window's object tree. The tests expect 0 after an export, whether
    // it worked or not, so that repeated clicks do not pile up components.
    std::size_t excelComponents() const { return window.findChildren<SpreadsheetWriter*>().size(); }
};

} // namespace

// ---- the word processor's text ----

TEST(WordTemplate, BesideTheProgramFirstThenTheUsersOwn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString beside = dir.filePath(QStringLiteral("T.doc"));
    const QString user = dir.filePath(QStringLiteral("data/T.doc"));
    // Opening a file for writing does not create its folder, so the folder must exist before a
    // case puts the user's template there.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    struct Case {
        const char* what;
        bool besideThere;
        bool userThere;
        bool userKnown;
        bool userChosen;
    };
    // The file beside the program wins whenever it is there. The user's own is chosen only if that
    // one is missing and the user's path is both known and present. With neither file the answer
    // is still the path beside the program, although nothing lies there.
    const Case cases[] = {
        {"both there", true, true, true, false},
        {"only beside the program", true, false, true, false},
        {"only the user's own", false, true, true, true},
        {"neither", false, false, true, false},
        {"no data folder", false, true, false, false},
    };
    for (const Case& c : cases) {
        // Clears what the case before left. A file that is not there makes remove return false,
        // which does not matter here.
        QFile::remove(beside);
        QFile::remove(user);
        if (c.besideThere) {
            // Opening for writing creates an empty file, and the temporary QFile closes it at the
            // end of the statement. Existence is all these cases vary.
            ASSERT_TRUE(QFile(beside).open(QIODevice::WriteOnly));
        }
        if (c.userThere) {
            ASSERT_TRUE(QFile(user).open(QIODevice::WriteOnly));
        }
        // An empty QString stands for the unknown data folder. In "no data folder" the user's file
        // does lie on the disk, but its path is not passed on, so the path beside the program is
        // returned.
        EXPECT_EQ(chooseWordTemplate(beside, c.userKnown ? user : QString()),
                  c.userChosen ? user : beside)
            << c.what;
    }
}

TEST(wordProtocolText, ExampleTableGivesFourLinesOfFiveFieldsWithoutTheLastRow) {
    ExampleRace example;
    // The heading has an empty fifth field, which is why it ends with a tab before the line end.
    // "0,00" keeps its comma here, while the spreadsheet gets "0.00" for the same cell.
    EXPECT_EQ(wordProtocolText(example.table), "Platz\tNr.\tZeit\tSplit\t\r\n"
                                               "1\t12\t58,91\t30,00\t58910\r\n"
                                               "2\t7\t1.02,37\t0,00\t62370\r\n"
                                               "-\t3\t\t1.00,00\t1060000\r\n");
}

// A cell with a quote or with a byte from 0 to 32 is put in quotes, and quotes inside it are
// doubled. The single character " thus becomes four: the opening one, the doubled one and the
// closing one.
TEST(wordProtocolText, QuotesCellsWithAQuoteOrAByteUpTo32) {
    struct Case {
        std::string cell;
        std::string written;
    };
    // The cases sit at the edges of the rule: a blank (32) and 0x1F are quoted, 0x7F and the UTF-8
    // bytes above it are not. Where char is signed, those high bytes are negative, so a plain
    // comparison with 32 would wrongly quote "Müller". The text with a zero byte needs its length
    // given, or it would end after "a".
    const std::vector<Case> cases{
        {"12", "12"},
        {"58,91", "58,91"}, // commas stand unchanged
        {"", ""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {std::string("a\0b", 3), std::string("\"a\0b\"", 5)},
        {"\x1F", "\"\x1F\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"\x7F", "\x7F"},
        {"Müller", "Müller"}, // letters beyond ASCII are no control characters
        {"\u00A0€", "\u00A0€"},
    };
    for (const Case& c : cases) {
        ProtocolTable table;
        // The second row is there to be left out as the last one; without it the row under test
        // would be dropped. Time, split and fifth field are empty, which gives the three tabs
        // after the cell.
        fillTable(table, {{"1", c.cell, "", "", ""}, {"-", "", "", "", ""}});
        EXPECT_EQ(wordProtocolText(table),
                  "Platz\tNr.\tZeit\tSplit\t\r\n1\t" + c.written + "\t\t\t\r\n")
            << AutomationLog::show(c.cell);
    }
}

// With participants three more cells after "Nr.", quoted by the same rule (a blank is a byte up
// to 32); every letter as it is.
TEST(wordProtocolText, ParticipantsAddNameClubAndCategoryAfterTheNumber) {
    ExampleRace example;
    // Rows and riders are matched by the number. Number 3 has neither category nor time, so three
    // tabs stand between the club and the split. The column titles and "Herren" contain nothing
    // that needs quoting.
    EXPECT_EQ(wordProtocolText(example.table, exampleRiders()),
              "Platz\tNr.\tName\tVerein\tKlasse\tZeit\tSplit\t\r\n"
              "1\t12\t\"Łukasz Żółć\"\t\"Berg, Tal e.V.\"\tHerren\t58,91\t30,00\t58910\r\n"
              "2\t7\t\"Anna Bäcker\"\t\"RV <Süd>\"\tDamen\t1.02,37\t0,00\t62370\r\n"
              "-\t3\t\"Jörg Müller\"\t\"Berg; Tal\"\t\t\t1.00,00\t1060000\r\n");
}

TEST(wordProtocolText, LeavesOutTheLastRowAlsoWhenItHasANumber) {
    ProtocolTable table;
    // The last row carries the number 9 to show where the two exports differ: the text for the
    // word processor drops it, while the spreadsheet lines are the heading, number 12 and number
    // 9, three in all.
    fillTable(table, {{"1", "12", "58,91", "30,00", "58910"}, {"-", "9", "", "", ""}});
    EXPECT_EQ(wordProtocolText(table),
              "Platz\tNr.\tZeit\tSplit\t\r\n1\t12\t58,91\t30,00\t58910\r\n");
    // The spreadsheet keeps a last row that has a number.
    EXPECT_EQ(spreadsheetLines(table).size(), 3u);
}

// ---- the word-processor export ----

TEST_F(OfficeExportsTest, WordShowModeSendsTheCommandsAndLeavesTheDocumentOpen) {
    // In this mode the window is maximised and AppClose is not sent. The automation object is
    // released all the same; only the document stays open.
    exports.exportToWord(example.table, kTemplate, WordExportMode::Show, "bericht.doc");
    EXPECT_EQ(automation.log.lines, wordLog("AppMaximize", "bericht.doc", false));
}

// The word processor gets the named table and makes seven columns of it; the spreadsheet gets
// the names in their columns.
TEST_F(OfficeExportsTest, ParticipantsReachBothOfficePrograms) {
    exports.exportToWord(example.table, kTemplate, WordExportMode::Show, "bericht.doc",
                         exampleRiders());
    // A reference to the live log, not a copy: the checks on it have to come before the log is
    // cleared for the spreadsheet.
    const Lines& word = automation.log.lines;
    EXPECT_NE(std::find(word.begin(), word.end(),
                        "Word.Basic.TextToTable(ConvertFrom:=1, NumColumns:=7)"),
              word.end());
    // The expected text passes through the log's own display function, because the log holds the
    // escaped form and not the raw tabs and line ends.
    EXPECT_NE(std::find(word.begin(), word.end(),
                        "Word.Basic.Insert(" +
                            AutomationLog::show(wordProtocolText(example.table, exampleRiders())) +
                            ")"),
              word.end());

    automation.log.lines.clear();
    exports.openSpreadsheet(example.table, exampleRiders());
    const Lines& sheet = automation.log.lines;
    struct Cell {
        int row;
        int col;
        const char* text;
    };
    // With three columns added, the split moves from column 4 to column 7. Row 1 is the heading,
    // so the first rider stands in row 2. "1.00,00" is longer than four characters and keeps its
    // comma.
    for (const Cell& c :
         {Cell{1, 3, "Name"}, Cell{2, 3, "Łukasz Żółć"}, Cell{2, 4, "Berg, Tal e.V."},
          Cell{3, 5, "Damen"}, Cell{4, 7, "1.00,00"}}) {
        const std::string line = "Excel.Application.Cells(" + std::to_string(c.row) + ", " +
                                 std::to_string(c.col) +
                                 ") = " + AutomationLog::show(std::string(c.text));
        EXPECT_NE(std::find(sheet.begin(), sheet.end(), line), sheet.end()) << line;
    }
}

TEST_F(OfficeExportsTest, WordSaveAndCloseModeMinimisesAndClosesTheWordProcessor) {
    // The path with its folders and the blank must reach FileSaveAs as given. The close is
    // expected after the save, otherwise the document would be gone before it was written.
    exports.exportToWord(example.table, kTemplate, WordExportMode::SaveAndClose,
                         "/home/zeit/Lauf 1.doc");
    EXPECT_EQ(automation.log.lines, wordLog("AppMinimize", "/home/zeit/Lauf 1.doc", true));
}

TEST_F(OfficeExportsTest, WordFailureAtEachCallEndsSilentlyReleasesAndRestoresTheCursor) {
    for (const WordExportMode mode : {WordExportMode::Show, WordExportMode::SaveAndClose}) {
        const bool close = mode == WordExportMode::SaveAndClose;
        const Lines full = wordLog(close ? "AppMinimize" : "AppMaximize", "x.doc", close);
        // Takes each line of the undisturbed log in turn as the refused one. A call added to
        // wordLog is therefore covered here without further work.
        for (std::size_t failing = 0; failing < full.size(); ++failing) {
            if (!isCall(full[failing]))
                continue;
            // These two hide the fixture's members of the same name, so each round starts with an
            // empty log and just one refusal set.
            FakeAutomation automation;
            FakeScreenCursor cursor(automation.log);
            automation.log.failOn = full[failing];
            automation.log.failMessage = "Refused: " + full[failing];
            std::optional<WordExportFailure> failure;
            EXPECT_NO_THROW(failure = exportToWord(automation, cursor, example.table, kTemplate,
                                                   mode, "x.doc"));
            // The refused call's own message comes back for the caller to show or not.
            const bool saved = full[failing] == "Word.Basic.AppClose()";
            // The three values are the message, whether the server is not installed, and whether
            // the document was already saved. The last is true only when AppClose is refused,
            // because FileSaveAs has gone through by then.
            EXPECT_EQ(failure, (WordExportFailure{"Refused: " + full[failing], false, saved}));

            // Everything up to the refused call was sent, nothing after it.
            Lines expected(full.begin(), full.begin() + static_cast<long>(failing) + 1);
            // A refused "create" returned no object, so there is nothing to release. If FileOpen
            // at index 3 is refused, the log is its first four lines, then the release and the
            // cursor change, six in all.
            if (full[failing] != "create Word.Basic")
                expected.push_back("release Word.Basic");
            expected.push_back("cursor default");
            EXPECT_EQ(automation.log.lines, expected) << "failing: " << full[failing];
        }
    }
}

TEST_F(OfficeExportsTest, WordWithoutTheWordProcessorOnlyTurnsTheCursorBack) {
    automation.installed = false;
    // Here the second value is true: a missing server is told apart from one that refuses a call.
    // The attempt to create it is still logged, but no release follows.
    EXPECT_EQ(exports.exportToWord(example.table, kTemplate, WordExportMode::SaveAndClose, "x.doc"),
              (WordExportFailure{"Server nicht installiert", true, false}));
    EXPECT_EQ(automation.log.lines,
              (Lines{"cursor hourglass", "create Word.Basic", "cursor default"}));
}

TEST_F(OfficeExportsTest, WordExportThatRunsThroughReportsNoFailure) {
    for (const WordExportMode mode : {WordExportMode::Show, WordExportMode::SaveAndClose})
        EXPECT_EQ(exports.exportToWord(example.table, kTemplate, mode, "x.doc"), std::nullopt);
}

// The save dialog's Word type is a save: a document that was not written is said, with why.
TEST(saveWordDocument, ADocumentNotWrittenIsReportedWithTheReason) {
    struct Case {
        const char* what;
        bool installed;
        std::optional<std::string> failOn;
        std::optional<std::string> error;
    };
    const std::string notWritten = "Das Word-Dokument /home/zeit/Lauf 1.doc wurde nicht "
                                   "geschrieben: ";
    // Only a missing server adds the advice on what to install; a refused call gives just its
    // reason. A refused AppClose counts as success, because the document is on the disk by then
    // and the user asked for a saved file.
    const std::vector<Case> cases{
        {"written", true, std::nullopt, std::nullopt},
        {"no word processor", false, std::nullopt,
         notWritten + "Server nicht installiert. Installieren Sie dazu LibreOffice Writer mit "
                      "der Python-Anbindung (Pakete libreoffice-writer und python3-uno)"},
        {"template refused", true, "Word.Basic.FileOpen(\"" + kTemplate.toStdString() + "\")",
         notWritten + "Datei nicht gefunden"},
        {"save refused", true, "Word.Basic.FileSaveAs(\"/home/zeit/Lauf 1.doc\")",
         notWritten + "Datei nicht gefunden"},
        {"written, the word processor would not close", true, "Word.Basic.AppClose()",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAutomation automation;
        FakeScreenCursor cursor(automation.log);
        OfficeExports exports(automation, cursor);
        ExampleRace example;
        automation.installed = c.installed;
        automation.log.failOn = c.failOn;
        // Set for all cases, but it takes effect only where failOn names a call. A server that is
        // not installed brings its own text.
        automation.log.failMessage = "Datei nicht gefunden";
        std::optional<std::string> error;
        // Only RaceTimerError is caught, so an error of another type would leave the export and
        // fail the test.
        try {
            exports.saveWordDocument(example.table, kTemplate, "/home/zeit/Lauf 1.doc");
        } catch (const RaceTimerError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        // Whether the document was written or not, the pointer must not stay an hourglass.
        EXPECT_EQ(automation.log.lines.back(), "cursor default");
    }
}

TEST_F(OfficeExportsTest, WordButtonSavesUnderTheTimeStampNameAndKeepsTheWordProcessorOpen) {
    // The 59 seconds are cut off, not rounded: 09:05:59 gives "09-05" in the name.
    exports.openWordDocument(example.table, kTemplate, QDateTime({2024, 5, 1}, {9, 5, 59}));

    const Lines& log = automation.log.lines;
    // Ten lines are the whole log without AppClose. The size is asserted first because the fixed
    // indices below, 2 for the window call and 7 for the save, rely on it.
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[2], "Word.Basic.AppMaximize()");
    const std::string saved = log[7];
    EXPECT_EQ(saved, "Word.Basic.FileSaveAs(\"2024-05-01-09-05.doc\")");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Word.Basic.AppClose()"), 0);
}

// ---- the spreadsheet's values ----

TEST(spreadsheetLines, ShortTextsGetAPointForTheirFirstComma) {
    struct Case {
        std::string cell;
        std::string value;
    };
    // A text of up to four characters has its first comma turned into a point, later commas stay:
    // ",,," becomes ".,,". "58,91" has five characters and is left alone. "ä,ü€" has four
    // characters in eight bytes, so counting bytes would miss it.
    const std::vector<Case> cases{
        {"0,00", "0.00"},
        {"5,23", "5.23"},
        {"1,2", "1.2"},
        {",", "."},
        {",,,", ".,,"},
        {"58,91", "58,91"},
        {"1,2,3", "1,2,3"},
        {"1.02,37", "1.02,37"},
        {"abc", "abc"},
        {"", ""},
        {"a b", "a b"},
        // Characters are counted, not bytes.
        {"ä,ü€", "ä.ü€"},
        {"€,12", "€.12"},
        {"ä,ü€x", "ä,ü€x"},
    };
    for (const Case& c : cases) {
        ProtocolTable table;
        // The cell under test stands in the time column. The fifth field "1" does not appear among
        // the values, and the second row is left out because it is the last one and has no number.
        fillTable(table, {{"1", "5", c.cell, "", "1"}, {"-", "", "", "", ""}});
        const auto lines = spreadsheetLines(table);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], (Lines{"1", "5", c.value, ""})) << c.cell;
    }
}

TEST(spreadsheetLines, ExampleGivesFourRowsOfFourColumns) {
    ExampleRace example;
    EXPECT_EQ(spreadsheetLines(example.table),
              (std::vector<Lines>{{"Platz", "Nr.", "Zeit", "Split"},
                                  {"1", "12", "58,91", "30,00"},
                                  {"2", "7", "1.02,37", "0.00"},
                                  {"-", "3", "", "1.00,00"}}));
}

// With participants three more values after "Nr.", as they are (no comma becomes a point); the
// spare row is left out as before.
TEST(spreadsheetLines, ParticipantsAddNameClubAndCategoryAfterTheNumber) {
    ExampleRace example;
    EXPECT_EQ(spreadsheetLines(example.table, exampleRiders()),
              (std::vector<Lines>{
                  {"Platz", "Nr.", "Name", "Verein", "Klasse", "Zeit", "Split"},
                  {"1", "12", "Łukasz Żółć", "Berg, Tal e.V.", "Herren", "58,91", "30,00"},
                  {"2", "7", "Anna Bäcker", "RV <Süd>", "Damen", "1.02,37", "0.00"},
                  {"-", "3", "Jörg Müller", "Berg; Tal", "", "", "1.00,00"}}));
    // "A,B" and "x,y" are short enough for the comma rule, yet they must stay as they are: a point
    // in a name or club would falsify it.
    const ParticipantList shortClub({{"12", "A,B", "x,y", "", ""}});
    EXPECT_EQ(spreadsheetLines(example.table, shortClub)[1],
              (Lines{"1", "12", "A,B", "x,y", "", "58,91", "30,00"}));
}

TEST(spreadsheetLines, ACellWithADoubleQuoteStaysOneValue) {
    ProtocolTable table;
    // A quote neither splits a value nor gets doubled here, unlike in the word processor's text.
    // It counts as a character: a",b has four, so its comma becomes a point, while the longer text
    // keeps its own.
    fillTable(table, {{"1", "a\",b", "x \"y\", z", "\"", "1"}, {"-", "", "", "", ""}});
    const auto lines = spreadsheetLines(table);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], (Lines{"1", "a\".b", "x \"y\", z", "\""}));
}

// ---- the spreadsheet export ----

TEST_F(OfficeExportsTest, SpreadsheetStartsOneWhenNoneRunsAndFillsANewWorkbook) {
    exports.openSpreadsheet(example.table);
    EXPECT_EQ(automation.log.lines, excelLog());
    EXPECT_EQ(excelComponents(), 0u);
}

TEST_F(OfficeExportsTest, SpreadsheetUsesTheRunningInstance) {
    automation.running = true;
    exports.openSpreadsheet(example.table);
    Lines expected = excelLog();
    // Asking for the running server succeeds, so the second line falls away and all later calls
    // stay the same.
    expected.erase(expected.begin() + 1); // no "create"
    EXPECT_EQ(automation.log.lines, expected);
}

TEST_F(OfficeExportsTest, SpreadsheetNotInstalledSaysOnceWhatToInstall) {
    automation.installed = false;
    try {
        // The exports object remembers that it has spoken. All clicks in this test therefore go to
        // the same object; a new one for each click would throw each time.
        exports.openSpreadsheet(example.table);
        ADD_FAILURE() << "nothing said";
    } catch (const RaceTimerError& e) {
        EXPECT_STREQ(e.what(), "Keine Tabellenkalkulation für „Datei in MS Excel“: Server nicht "
                               "installiert. Installieren "
                               "Sie dazu LibreOffice Calc mit der Python-Anbindung (Pakete "
                               "libreoffice-calc und python3-uno)");
    }
    EXPECT_EQ(excelComponents(), 0u);
    // Said once: later clicks try again, quietly.
    for (int click = 0; click < 2; ++click)
        EXPECT_NO_THROW(exports.openSpreadsheet(example.table));
    // Three clicks, three full attempts: staying quiet must not mean that the server is no longer
    // looked for, or a later installation would go unnoticed.
    EXPECT_EQ(automation.log.lines,
              (Lines{"getActive Excel.Application", "create Excel.Application",
                     "getActive Excel.Application", "create Excel.Application",
                     "getActive Excel.Application", "create Excel.Application"}));

    // Installed after all: the export works.
    automation.installed = true;
    automation.log.lines.clear();
    exports.openSpreadsheet(example.table);
    EXPECT_EQ(automation.log.lines, excelLog());
}

TEST_F(OfficeExportsTest, SpreadsheetThatIsInstalledButDoesNotStartDoesNothingVisible) {
    // The server is installed but refuses to be created. Unlike the missing server, this throws
    // nothing even on the first click, as the advice to install something would be wrong here.
    automation.log.failOn = "create Excel.Application";
    EXPECT_NO_THROW(exports.openSpreadsheet(example.table));
    EXPECT_EQ(automation.log.lines,
              (Lines{"getActive Excel.Application", "create Excel.Application"}));
    EXPECT_EQ(excelComponents(), 0u);
}

TEST_F(OfficeExportsTest, SpreadsheetFailureAtEachCallIsShownAndKeepsWhatWasWritten) {
    const Lines full = excelLog();
    // The loop starts after "getActive" and "create", at index 2. Failures of those two belong to
    // connecting and end without an error, so the check for a thrown error would not fit them.
    const auto firstAfterConnect =
        std::find(full.begin(), full.end(), "Excel.Application.visible = true") - full.begin();
    for (auto failing = static_cast<std::size_t>(firstAfterConnect); failing < full.size();
         ++failing) {
        if (!isCall(full[failing]))
            continue;
        FakeAutomation automation;
        FakeScreenCursor cursor(automation.log);
        QObject window;
        OfficeExports exports(automation, cursor, &window);
        automation.log.failOn = full[failing];
        automation.log.failMessage = "Die Zelle ist gesperrt";

        // The error's own message goes to the error report.
        try {
            exports.openSpreadsheet(example.table);
            ADD_FAILURE() << "no error for " << full[failing];
        } catch (const RaceTimerError& e) {
            EXPECT_STREQ(e.what(), "Die Zelle ist gesperrt");
        }

        const Lines& log = automation.log.lines;
        // Calls are compared without the releases, since a failure moves these: objects still held
        // are let go after the refused call and not at their usual place. The checks below cover
        // them by count, with the application last.
        Lines calls;
        std::copy_if(log.begin(), log.end(), std::back_inserter(calls), isCall);
        Lines fullCalls;
        std::copy_if(full.begin(), full.begin() + static_cast<long>(failing) + 1,
                     std::back_inserter(fullCalls), isCall);
        EXPECT_EQ(calls, fullCalls) << "failing: " << full[failing];
        expectAllReleased(log, full[failing]);
        EXPECT_EQ(log.back(), "release Excel.Application") << "failing: " << full[failing];
        EXPECT_TRUE(window.findChildren<SpreadsheetWriter*>().empty());
    }
}

// ---- the spreadsheet component ----

TEST(SpreadsheetWriter, StartsWithThePublishedDefaults) {
    // The values are read by property name through Qt's meta-object system, so renaming a property
    // shows up here even if the C++ member stays the same.
    FakeAutomation automation;
    SpreadsheetWriter excel(automation);
    EXPECT_EQ(excel.property("ExcelNew"), QVariant(false));
    EXPECT_EQ(excel.property("Horizontal"), QVariant(true));
    EXPECT_EQ(excel.property("line"), QVariant(1));
    EXPECT_TRUE(excel.values.empty());
}

TEST(SpreadsheetWriter, ExcelNewAlwaysCreatesANewInstance) {
    FakeAutomation automation;
    automation.running = true;
    SpreadsheetWriter excel(automation);
    // With this set, the server already running is not even asked for: "getActive" is missing from
    // the log although one runs.
    excel.createNew = true;
    EXPECT_TRUE(excel.connectToSpreadsheet());
    EXPECT_EQ(automation.log.lines,
              (Lines{"create Excel.Application", "Excel.Application.visible = true"}));
    EXPECT_EQ(excel.notInstalled(), std::nullopt);

    FakeAutomation missing;
    missing.installed = false;
    SpreadsheetWriter none(missing);
    none.createNew = true;
    EXPECT_FALSE(none.connectToSpreadsheet());
    EXPECT_EQ(missing.log.lines, Lines{"create Excel.Application"});
    EXPECT_EQ(none.notInstalled(), "Server nicht installiert");
}

TEST(SpreadsheetWriter, OnlyAServerThatIsNotInstalledCountsAsMissing) {
    // One writer connects three times, with the server first refusing to start, then missing, then
    // available. The reason for a missing server must be set and cleared by each attempt, or the
    // third would still report the second one's text.
    FakeAutomation automation;
    automation.log.failOn = "create Excel.Application";
    SpreadsheetWriter excel(automation);
    EXPECT_FALSE(excel.connectToSpreadsheet());
    EXPECT_EQ(excel.notInstalled(), std::nullopt) << "installed, but it did not start";

    automation.installed = false;
    automation.log.failOn.reset();
    EXPECT_FALSE(excel.connectToSpreadsheet());
    EXPECT_EQ(excel.notInstalled(), "Server nicht installiert");
    automation.installed = true;
    EXPECT_TRUE(excel.connectToSpreadsheet());
    EXPECT_EQ(excel.notInstalled(), std::nullopt) << "each Connect tells its own outcome";
}

TEST(SpreadsheetWriter, NotHorizontalFillsOneColumnRowByRow) {
    FakeAutomation automation;
    automation.running = true;
    SpreadsheetWriter excel(automation);
    ASSERT_TRUE(excel.connectToSpreadsheet());
    excel.horizontal = false;
    excel.line = 3;
    excel.values = {"a", "", "c"};
    excel.writeLine();
    EXPECT_EQ(excel.line, 4);
    // The first two entries are from connecting, "getActive" and the visible assignment, and are
    // skipped.
    EXPECT_EQ(
        Lines(automation.log.lines.begin() + 2, automation.log.lines.end()),
        (Lines{"Excel.Application.Cells(1, 3) = \"a\"", "Excel.Application.Cells(2, 3) = \"\"",
               "Excel.Application.Cells(3, 3) = \"c\""}));
}

TEST(SpreadsheetWriter, AddWorkbookStartsAgainAtLineOne) {
    FakeAutomation automation;
    automation.running = true;
    SpreadsheetWriter excel(automation);
    ASSERT_TRUE(excel.connectToSpreadsheet());
    // A line left over from earlier writing would start the new workbook at row 7 with empty rows
    // above.
    excel.line = 7;
    excel.addWorkbook();
    EXPECT_EQ(excel.line, 1);
}

TEST(SpreadsheetWriter, CallsBeforeConnectFailWithAnError) {
    FakeAutomation automation;
    SpreadsheetWriter excel(automation);
    EXPECT_THROW(excel.addWorkbook(), AutomationError);
    // Gives writeLine a cell to write, so that it has reason to need the server.
    excel.values = {"x"};
    EXPECT_THROW(excel.writeLine(), AutomationError);
    EXPECT_THROW(excel.fitColumns(), AutomationError);
    // The calls have to fail in the writer itself: nothing may reach the server before a
    // connection exists.
    EXPECT_TRUE(automation.log.lines.empty());
}
