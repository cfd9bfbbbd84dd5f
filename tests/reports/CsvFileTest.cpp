/*
 * Compares the text that csvFileText builds from a table with literals, byte for byte, then checks
 * that saveCsvFile leaves exactly those bytes in the file.
 */
#include "reports/CsvFile.h"

#include "ExampleProtocol.h"
#include "FileTestUtil.h"

#include <gtest/gtest.h>

namespace {
// googletest does not let TEST and TEST_F share a suite name, so the file test has a suite apart
// from CsvFile.
class CsvFileTest : public TempDirTest {};
} // namespace

TEST(CsvFile, WorkedExampleByteForByte) {
    ExampleRace race;
    EXPECT_EQ(csvFileText(race.table), "Platz;Nr.;Zeit;Split;\r\n"
                                       "1;12;58,91;30,00;58910\r\n"
                                       "2;7;1.02,37;0,00;62370\r\n"
                                       "-;3;;1.00,00;1060000\r\n"
                                       "-;;;;\r\n");
}

// Start numbers and cells from a start list or a loaded protocol are text to a spreadsheet: in
// their own column, never a formula.
TEST(CsvFile, OutsideCellsStayTextInTheirOwnColumn) {
    ProtocolTable table;
    // A leading minus alone does not make a formula: "-" and "-0,50" stay bare, while "-1+1" gets
    // an apostrophe. Quoting is separate and comes from a semicolon, quote or line break, so the
    // HYPERLINK cell gets both.
    fillTable(table, {{"", "", "", "", ""},
                      {"a;b", "\"q\"", " x ", "äÿ€", "\t"},
                      {"-", "=HYPERLINK(\"http://x\")", "-0,50", "+cmd|'/C calc'!A0", "12;34"},
                      {"@A1", "-1+1", "00:01.23,45", "1:02:03,4", "z\r\n"}});
    EXPECT_EQ(csvFileText(table), "Platz;Nr.;Zeit;Split;\r\n"
                                  ";;;;\r\n"
                                  "\"a;b\";\"\"\"q\"\"\"; x ;\xE4\xFF\x80;'\t\r\n"
                                  "-;\"'=HYPERLINK(\"\"http://x\"\")\";-0,50;'+cmd|'/C calc'!A0;"
                                  "\"12;34\"\r\n"
                                  "'@A1;'-1+1;00:01.23,45;1:02:03,4;\"z\r\n\"\r\n");
}

TEST_F(CsvFileTest, SaveWritesTheFile) {
    ExampleRace race;
    const QString name = path("race.csv");
    // The old content is longer than the new, so a write without truncation would leave a tail of
    // z.
    writeBytes(name, std::string(10000, 'z'));
    EXPECT_EQ(saveCsvFile(race.table, name), std::nullopt);
    EXPECT_EQ(readBytes(name), csvFileText(race.table));
    EXPECT_EQ(entries(), QStringList{"race.csv"});
}
