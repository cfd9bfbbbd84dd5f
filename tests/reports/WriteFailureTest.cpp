/*
 * Makes saves fail for real, through a file size limit and through a folder standing where the
 * file should go, and checks that the caller gets an error box naming the path while the old
 * content survives. The three writers run through the same steps in one loop. Autosave and the
 * bare message texts have tests of their own.
 */
#include "ExampleProtocol.h"
#include "FileTestUtil.h"
#include "reports/CsvFile.h"
#include "reports/HtmlReport.h"
#include "reports/ProtocolFile.h"
#include "support/FileSizeLimit.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {
const std::string kOld = "the previous file\r\n";

class WriteFailureTest : public TempDirTest {};
} // namespace

// Every file the program writes goes through the atomic writer and reports its own error box.
TEST_F(WriteFailureTest, EveryWriterKeepsTheOldFileAndReportsTheFailure) {
    ExampleRace race;
    // Large enough that each file runs into the size limit below.
    race.table.setRowCount(400);
    using Writer = std::function<std::optional<ErrorBoxMessage>(const QString&)>;
    struct Case {
        const char* what;
        Writer write;
        std::string messagePrefix;
    };
    const Case cases[] = {
        {"protocol text", [&](const QString& n) { return saveProtocolFile(race.table, {}, n); },
         "Can't write to file:\r"},
        {"CSV", [&](const QString& n) { return saveCsvFile(race.table, n); },
         "Can't write to file:\r"},
        {"HTML report",
         [&](const QString& n) { return writeHtmlReport(race.table, "racetimer", n); },
         "Der Schreibfehler der Datei: "},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = path("out.file");
        writeBytes(name, kOld);
        // Declared outside the block because the limit ends with it, while the result is checked
        // after it. The skip inside leaves the whole test, not just this case.
        std::optional<ErrorBoxMessage> midway;
        {
            FileSizeLimit limit(2048);
            if (!limit.active())
                GTEST_SKIP() << "the file size limit cannot be set here";
            midway = c.write(name);
        }
        ASSERT_TRUE(midway.has_value());
        EXPECT_EQ(midway->caption, "Error");
        EXPECT_EQ(midway->text, c.messagePrefix + name.toStdString());
        EXPECT_EQ(readBytes(name), kOld);

        const auto onFolder = c.write(path("folder"));
        ASSERT_TRUE(onFolder.has_value());
        EXPECT_EQ(onFolder->text, c.messagePrefix + path("folder").toStdString());

        EXPECT_EQ(c.write(name), std::nullopt) << "without the limit it works";
        EXPECT_NE(readBytes(name), kOld);
        // Nothing but the target and the folder may remain after the two failed writes and the
        // good one, so a leftover temporary file would show up here.
        EXPECT_EQ(entries(), (QStringList{"folder", "out.file"}));
    }
}

TEST_F(WriteFailureTest, AutosaveFailureIsReported) {
    ProtocolTable table;
    table.setupTable();
    // A folder named T.txt blocks the autosave, which adds .txt to the base name "T" and resolves
    // it against the current directory.
    ASSERT_TRUE(QDir(dir.path()).mkdir("T.txt"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const auto error = autosaveProtocol(table, {}, "T");
    // Restored before the assertions: a failing ASSERT returns at once and would leave later tests
    // in the temporary folder.
    QDir::setCurrent(previous);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, (ErrorBoxMessage{"Error", "Can't write to file:\rT.txt"}));
}

TEST(WriteErrorMessages, CarryTheNameAsItIs) {
    EXPECT_EQ(writeErrorMessage(QStringLiteral("Zeit € ä ł.txt")).text,
              "Can't write to file:\rZeit € ä ł.txt");
    EXPECT_EQ(
        notAProtocolMessage("x.txt"),
        (ErrorBoxMessage{"Error", "Die Datei konnte nicht als Protokoll gelesen werden:\rx.txt"}));
}
