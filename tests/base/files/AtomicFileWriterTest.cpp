#include "base/files/AtomicFileWriter.h"

#include "base/files/InPlaceWrite.h"
#include "reports/FileTestUtil.h"
#include "support/AsOrdinaryUser.h"
#include "support/FileSizeLimit.h"

#include <QFileDevice>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const std::string kOld = "the previous file\r\n";

class AtomicFileWriterTest : public TempDirTest {};
} // namespace

TEST_F(AtomicFileWriterTest, WritesNewFilesAndReplacesOldOnes) {
    const QString name = path("a.txt");
    EXPECT_TRUE(writeFileAtomically(name, "first"));
    EXPECT_EQ(readBytes(name), "first");
    EXPECT_TRUE(writeFileAtomically(name, std::string(100000, 'x')));
    EXPECT_EQ(readBytes(name), std::string(100000, 'x'));
    EXPECT_TRUE(writeFileAtomically(name, ""));
    EXPECT_EQ(readBytes(name), "");
    const std::string binary("\0\r\n\xFF", 4);
    EXPECT_TRUE(writeFileAtomically(name, binary));
    EXPECT_EQ(readBytes(name), binary);
    EXPECT_EQ(entries(), QStringList{"a.txt"}) << "no temporary file stays behind";
}

TEST_F(AtomicFileWriterTest, KeepsTheFilesPermissions) {
    const QString name = path("p.txt");
    writeBytes(name, kOld);
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(name, perms));
    ASSERT_TRUE(writeFileAtomically(name, "new"));
    // Owner, group and others; the "user" flags mirror whoever runs the test.
    EXPECT_EQ(QFile::permissions(name) & 0x7077, perms);
}

TEST_F(AtomicFileWriterTest, FailsCleanlyWhereNothingCanBeWritten) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    writeBytes(path("folder/inside.txt"), kOld);
    EXPECT_FALSE(writeFileAtomically(path("folder"), "data")) << "the target is a folder";
    EXPECT_EQ(readBytes(path("folder/inside.txt")), kOld);
    EXPECT_FALSE(writeFileAtomically(path("missing/a.txt"), "data")) << "the folder is missing";
    EXPECT_FALSE(writeFileAtomically("", "data")) << "no name";
    EXPECT_EQ(entries(), QStringList{"folder"});
}

// A folder where no file can be created, as a shared folder may be: the existing file is
// written in place when it may be written, and left alone when it may not.
TEST_F(AtomicFileWriterTest, ReadOnlyFolderWritesAWritableFileInPlace) {
    if (rerunAsOrdinaryUser())
        return;
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString writable = path("ro/a.txt");
    const QString readOnly = path("ro/b.txt");
    writeBytes(writable, kOld);
    writeBytes(readOnly, kOld);
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    const auto restore = [&] {
        QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    };
    ASSERT_TRUE(QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ASSERT_FALSE(QFile(path("ro/probe")).open(QIODevice::WriteOnly))
        << "this user may write into read-only folders";
    const QStringList before = QDir(path("ro")).entryList(QDir::Files | QDir::Hidden);

    EXPECT_TRUE(writeFileAtomically(writable, "new")) << "shorter than the old content";
    EXPECT_EQ(readBytes(writable), "new");
    const std::string longer(100000, 'y');
    EXPECT_TRUE(writeFileAtomically(writable, longer));
    EXPECT_EQ(readBytes(writable), longer);

    EXPECT_FALSE(writeFileAtomically(readOnly, "new"));
    EXPECT_EQ(readBytes(readOnly), kOld);
    EXPECT_FALSE(writeFileAtomically(path("ro/c.txt"), "new")) << "no new file can be made";
    EXPECT_EQ(QDir(path("ro")).entryList(QDir::Files | QDir::Hidden), before);
    restore();
}

TEST_F(AtomicFileWriterTest, AWriteBreakingOffMidwayKeepsTheOldFile) {
    const QString name = path("a.txt");
    writeBytes(name, kOld);
    bool written = true;
    {
        FileSizeLimit limit(4096);
        if (!limit.active())
            GTEST_SKIP() << "the file size limit cannot be set here";
        written = writeFileAtomically(name, std::string(200000, 'x'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(name), kOld);
    EXPECT_EQ(entries(), QStringList{"a.txt"}) << "the partial temporary file is removed";
}

namespace {
// Puts a flush in place that the disk refuses, for the file written, for its folder or for both.
class RefusedSync {
public:
    // FolderUnsupported: the folder's file system cannot flush folders (EINVAL).
    enum class Refused { File, Folder, FolderUnsupported };
    explicit RefusedSync(Refused refused) : previous_(replaceFileSync(syncFor(refused))) {}
    ~RefusedSync() { replaceFileSync(previous_); }

private:
    static bool isFolder(int handle) {
        struct stat st {};
        return ::fstat(handle, &st) == 0 && S_ISDIR(st.st_mode);
    }
    static bool refuse() {
        errno = EIO;
        return false;
    }
    static bool refuseFile(int handle) {
        return isFolder(handle) ? ::fsync(handle) == 0 : refuse();
    }
    static bool refuseFolder(int handle) {
        return isFolder(handle) ? refuse() : ::fsync(handle) == 0;
    }
    static bool folderUnsupported(int handle) {
        if (!isFolder(handle))
            return ::fsync(handle) == 0;
        errno = EINVAL;
        return false;
    }
    static FileSync syncFor(Refused refused) {
        switch (refused) {
        case Refused::File:
            return refuseFile;
        case Refused::Folder:
            return refuseFolder;
        case Refused::FolderUnsupported:
            return folderUnsupported;
        }
        return nullptr;
    }

    FileSync previous_;
};
} // namespace

// The commit renames over the old file even when its own flush failed: a file that is not on the
// disk must never take the old one's place, and a write not known to be on the disk is no success.
TEST_F(AtomicFileWriterTest, AFlushTheDiskRefusesIsAFailure) {
    struct Case {
        const char* what;
        RefusedSync::Refused refused;
        bool oldFile;
        // What the name holds afterwards; nullopt: no file.
        std::optional<std::string> left;
    };
    const Case cases[] = {
        {"the file's flush, over an old file", RefusedSync::Refused::File, true, kOld},
        {"the file's flush, a new file", RefusedSync::Refused::File, false, std::nullopt},
        // Renamed already: the new file stays, but it may not survive a power cut.
        {"the folder's flush", RefusedSync::Refused::Folder, true, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = path("a.txt");
        QFile::remove(name);
        if (c.oldFile)
            writeBytes(name, kOld);
        bool written = true;
        {
            const RefusedSync refused(c.refused);
            written = writeFileAtomically(name, "new");
        }
        EXPECT_FALSE(written);
        if (c.left) {
            EXPECT_EQ(readBytes(name), *c.left);
            EXPECT_EQ(entries(), QStringList{"a.txt"}) << "no temporary file stays behind";
        } else {
            EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
        }
        EXPECT_TRUE(writeFileAtomically(name, "again")) << "the system's flush is back";
        EXPECT_EQ(readBytes(name), "again");
    }
}

// A file system that cannot flush folders at all says so; the file written there is as lasting as
// that file system makes it, and every save must not be reported as failed.
TEST_F(AtomicFileWriterTest, AFolderItsFileSystemCannotFlushIsNoFailure) {
    const QString name = path("a.txt");
    writeBytes(name, kOld);
    bool written = false;
    {
        const RefusedSync refused(RefusedSync::Refused::FolderUnsupported);
        written = writeFileAtomically(name, "new");
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(readBytes(name), "new");
    EXPECT_EQ(entries(), QStringList{"a.txt"});
}
