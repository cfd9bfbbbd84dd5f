/*
 * Tests the reading of start lists in two layers: parseStartList() splits bytes into entries, and
 * readStartListFile() gets those bytes from disk or raises a RaceTimerError with the file name and
 * a reason. The parser is tested on line ends, NUL, character set and size. The file tests write
 * temporary files through writeTemp() and look at the borders between read pieces and at paths
 * that must be refused.
 */
#include "timing/StartList.h"
#include "base/FileEncoding.h"
#include "base/RaceTimerError.h"
#include "base/WholeFile.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Entries = std::vector<std::string>;
using namespace std::string_literals;

// Each call overwrites the same list.txt. The file is closed, and so written out, when f is
// destroyed on return, before the caller reads it. The checks are EXPECT because ASSERT needs a
// function that returns void.
QString writeTemp(const QTemporaryDir& dir, const std::string& bytes) {
    const QString name = dir.path() + "/list.txt";
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
    return name;
}
} // namespace

TEST(parseStartList, LineEndsEmptyLinesAndNul) {
    struct Case {
        std::string bytes;
        Entries expected;
    };
    // A line end closes an entry, so a final one adds no empty entry, while a second one in a row
    // does. CR LF is one line end, LF CR are two. A NUL ends the list: text before it is still an
    // entry, what follows is dropped. The s suffix keeps the NUL inside the string, and the split
    // literal stops the 3 after \0 from being read as part of an octal escape.
    const Case cases[] = {
        {"", {}},
        {"7", {"7"}},
        {"1\r\n2\r\n3", {"1", "2", "3"}},
        {"1\r\n2\r\n3\r\n", {"1", "2", "3"}},
        {"1\r2\r3\r", {"1", "2", "3"}},
        {"1\n2\n3\n", {"1", "2", "3"}},
        {"1\r\n2\r3\n4", {"1", "2", "3", "4"}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"\r\r\n", {"", ""}},
        {"\n\r", {"", ""}},
        {"1\r\n\r\n2\r\n", {"1", "", "2"}},
        {"1\n\n", {"1", ""}},
        {" 7 \n\t8\n", {" 7 ", "\t8"}},
        {"1\n2\0"
         "3\n4"s,
         {"1", "2"}},
        {"\0"
         "abc\n"s,
         {}},
        {"1\n\0"s, {"1"}},
        {"1\r\0\n2"s, {"1"}},
        {"7,8;9\n0x10\n$1F\n", {"7,8;9", "0x10", "$1F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(parseStartList(c.bytes), c.expected);
    }
}

// Every byte but the line ends is a character of the entry, read as Windows-1252.
TEST(parseStartList, EveryOtherByteIsAWindows1252Character) {
    std::string line;
    // The loop begins at 1 because a NUL would end the list.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            line.push_back(static_cast<char>(b));
    const std::string text = fromFileEncoding(line);
    EXPECT_EQ(parseStartList(line + "\r\n" + line), (Entries{text, text}));
}

TEST(parseStartList, VeryLongLinesAndManyLines) {
    const std::string longLine(2'000'000, 'x');
    EXPECT_EQ(parseStartList("1\n" + longLine + "\n2"), (Entries{"1", longLine, "2"}));

    std::string many;
    for (int i = 1; i <= 100'000; ++i)
        many += std::to_string(i) + "\r\n";
    const Entries entries = parseStartList(many);
    ASSERT_EQ(entries.size(), 100'000u);
    EXPECT_EQ(entries.front(), "1");
    EXPECT_EQ(entries[49'999], "50000");
    EXPECT_EQ(entries.back(), "100000");
}

TEST(readStartListFile, ReadsTheFileAsWindows1252) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // E4, FF and 80 must come back as ä, ÿ and €. FF equals -1 as a signed char and must not pass
    // for the end of the file.
    EXPECT_EQ(readStartListFile(writeTemp(dir, "12\r\n\xE4\xFF\x80\r\n\r\n 3")),
              (Entries{"12", "äÿ€", "", " 3"}));
    EXPECT_EQ(readStartListFile(writeTemp(dir, "")), Entries{});
}

// The file is read in pieces; lines and the NUL must be found across their borders.
TEST(readStartListFile, LinesAndNulAcrossReadPieces) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string longLine(200'000, '9');
    EXPECT_EQ(readStartListFile(writeTemp(dir, "1\r\n" + longLine + "\r\n2\r\n")),
              (Entries{"1", longLine, "2"}));

    // The NUL stands at offset 70,002, after the letters, the LF and the 5. The 6 and the long
    // line behind it must be dropped, even where they arrive in later pieces.
    const std::string before(70'000, 'a');
    EXPECT_EQ(readStartListFile(writeTemp(dir, before +
                                                   "\n5\0"
                                                   "6\n"s +
                                                   longLine)),
              (Entries{before, "5"}));

    // Counted from 0, CR is byte 65,535 and LF byte 65,536, so a piece of 65,536 bytes ends
    // between them. Taken as two line ends, they would put an empty entry before the 7.
    std::string cr(65'536 - 1, 'c');
    cr += "\r\n7";
    EXPECT_EQ(readStartListFile(writeTemp(dir, cr)), (Entries{std::string(65'535, 'c'), "7"}));
}

// A device never ends and a FIFO waits for a writer: the list is refused before it is opened.
TEST(readStartListFile, WhatIsNoRegularFileOrTooLargeIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeFifo(dir.filePath("fifo"));
    // One byte over the limit is enough to be refused, and a sparse file takes hardly any disk
    // space.
    makeSparseFile(dir.filePath("huge.txt"), kWholeFileLimit + 1);
    const std::string notAFile = "Die Datei ist keine gewöhnliche Datei (sondern ein Ordner, "
                                 "ein Gerät oder eine Pipe) und wird nicht gelesen";
    const std::string tooLarge = "Die Datei ist größer als 16 MiB und wird nicht gelesen";
    const struct {
        QString name;
        std::string reason;
    } cases[] = {
        {"/dev/zero", notAFile},
        {dir.filePath("fifo"), notAFile},
        {dir.path(), notAFile},
        {dir.filePath("huge.txt"), tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Opening the FIFO or reading /dev/zero to its end would block the test run instead of
        // failing it, hence the guard. The result is a text in either case, so a missing error
        // shows up in the comparison too.
        const std::string error = readWithoutHanging(c.name, [&]() -> std::string {
            try {
                readStartListFile(c.name);
            } catch (const RaceTimerError& e) {
                return e.what();
            }
            return "no error raised";
        });
        EXPECT_EQ(error, "Cannot open file \"" + c.name.toStdString() + "\". " + c.reason);
    }
}

TEST(readStartListFile, FileThatCannotBeOpenedNamesFileAndReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.path() + "/fehlt.txt";
    try {
        readStartListFile(missing);
        ADD_FAILURE() << "no error raised";
    } catch (const RaceTimerError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + missing.toStdString() + "\". No such file or directory");
    }

    try {
        readStartListFile(dir.path());
        ADD_FAILURE() << "a folder was read as a start list";
    } catch (const RaceTimerError& e) {
        const std::string prefix = "Cannot open file \"" + dir.path().toStdString() + "\". ";
        const std::string text = e.what();
        // For a folder this test asks just for the file name and some reason.
        EXPECT_EQ(text.substr(0, prefix.size()), prefix);
        EXPECT_GT(text.size(), prefix.size()) << "a reason follows";
    }
}
