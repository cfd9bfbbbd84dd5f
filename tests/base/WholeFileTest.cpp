/*
 * Checks that only regular files of at most kWholeFileLimit bytes are read, directly or through a
 * link. Everything else yields a status, a reason for the user and no bytes.
 */
#include "base/WholeFile.h"

#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr const char* kNotAFile = "Die Datei ist keine gewöhnliche Datei (sondern ein Ordner, "
                                  "ein Gerät oder eine Pipe) und wird nicht gelesen";
constexpr const char* kTooLarge = "Die Datei ist größer als 16 MiB und wird nicht gelesen";
} // namespace

TEST(readWholeFile, ReadsOnlyRegularFilesUpToTheLimit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString normal = dir.filePath("normal.txt");
    {
        // The inner block closes the file at its end, which flushes the buffered bytes before they
        // are read back.
        QFile file(normal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is passed because the text holds a zero byte, at which a plain C string would
        // end after 5 of the 7 bytes.
        ASSERT_EQ(file.write("1;2\r\n\0x", 7), 7);
    }
    ASSERT_TRUE(QFile::link(normal, dir.filePath("link.txt")));
    makeFifo(dir.filePath("fifo"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // The two sizes stand on either side of the limit: exactly the limit is still read, one byte
    // more is refused.
    makeSparseFile(dir.filePath("limit.txt"), kWholeFileLimit);
    makeSparseFile(dir.filePath("over.txt"), kWholeFileLimit + 1);

    using Status = WholeFile::Status;
    struct Case {
        QString path;
        Status status;
        std::string reason;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {normal, Status::Read, "", 7},
        {dir.filePath("link.txt"), Status::Read, "", 7},
        {dir.filePath("limit.txt"), Status::Read, "", static_cast<std::size_t>(kWholeFileLimit)},
        {"/dev/zero", Status::NotAFile, kNotAFile, 0},
        {dir.filePath("fifo"), Status::NotAFile, kNotAFile, 0},
        {dir.filePath("folder"), Status::NotAFile, kNotAFile, 0},
        {dir.filePath("over.txt"), Status::TooLarge, kTooLarge, 0},
        {dir.filePath("missing.txt"), Status::Unreadable, "No such file or directory", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Opening a pipe without a writer can block for good, and /dev/zero has no end, hence the
        // wrapper around the call.
        const WholeFile file = readWithoutHanging(c.path, [&] { return readWholeFile(c.path); });
        EXPECT_EQ(file.status, c.status);
        EXPECT_EQ(file.read(), c.status == Status::Read);
        EXPECT_EQ(file.reason, c.reason);
        EXPECT_EQ(file.bytes.size(), c.size);
    }
    // The loop compares sizes only, so the content, zero byte included, is checked here.
    EXPECT_EQ(readWholeFile(normal).bytes, std::string("1;2\r\n\0x", 7));
}
