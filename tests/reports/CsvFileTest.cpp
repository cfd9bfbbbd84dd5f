#include "reports/CsvFile.h"

#include "ExampleProtocol.h"
#include "FileTestUtil.h"
#include "support/FileModes.h"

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

// With participants Name, Verein and Klasse follow "Nr.", quoted by the file's rules; what
// Windows-1252 lacks is '?'; a row the list does not know (the spare row) has them empty.
TEST(CsvFile, ParticipantsAddTheirColumnsAfterTheNumber) {
    ExampleRace race;
    EXPECT_EQ(csvFileText(race.table, exampleRiders()),
              "Platz;Nr.;Name;Verein;Klasse;Zeit;Split;\r\n"
              "1;12;?ukasz ?\xF3\x3F\x3F;Berg, Tal e.V.;Herren;58,91;30,00;58910\r\n"
              "2;7;Anna B\xE4\x63ker;RV <S\xFC\x64>;Damen;1.02,37;0,00;62370\r\n"
              "-;3;J\xF6rg M\xFCller;\"Berg; Tal\";;;1.00,00;1060000\r\n"
              "-;;;;;;;\r\n");
    const ParticipantList formulas({{"12", "=1+2", "-Team", "@x", ""}});
    const std::string text = csvFileText(race.table, formulas);
    EXPECT_NE(text.find("\r\n1;12;'=1+2;'-Team;'@x;58,91;"), std::string::npos) << text;
}

// A file that names riders is its owner's only, also where the old file was open to all; one
// without names keeps its mode.
TEST_F(CsvFileTest, AFileWithNamesIsForItsOwnerOnly) {
    const ScopedUmask open(0);
    ExampleRace race;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        const QString name = path(named ? "named.csv" : "plain.csv");
        writeBytes(name, "alt");
        ASSERT_TRUE(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ReadGroup | QFile::ReadOther));
        const ParticipantList riders = named ? exampleRiders() : ParticipantList();
        EXPECT_EQ(saveCsvFile(race.table, name, riders), std::nullopt);
        EXPECT_EQ(readBytes(name), csvFileText(race.table, riders));
        EXPECT_EQ(modeOf(name), named ? 0600 : 0644);
    }
}
