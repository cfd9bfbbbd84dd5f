#include "journal/RaceJournal.h"
#include "journal/DurableAppend.h"
#include "support/FakeWallClock.h"
#include "support/FileModes.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {
std::string readAll(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

JournalEntry startOf(const std::string& number, std::int32_t tick) {
    JournalEntry e = JournalEntry::of(JournalEvent::Start, tick);
    e.number = number;
    return e;
}
} // namespace

TEST(RaceJournal, WritesEntriesInOrderIntoTheFileOfTheirDayWithTheHeaderOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeWallClock clock(QDateTime({2024, 5, 1}, {23, 59, 59, 990}));
    const QString folder = RaceJournal::folderIn(dir.path());
    {
        RaceJournal journal(folder, clock);
        EXPECT_EQ(journal.fileNameFor({2024, 5, 1}), folder + "/2024-05-01.csv");
        journal.record(startOf("1", 10));
        journal.record(startOf("2", 20));
        journal.waitUntilWritten();
        // Past midnight the next day's file begins.
        clock.set(QDateTime({2024, 5, 2}, {0, 0, 0, 5}));
        journal.record(startOf("3", 30));
    }
    // A second session appends to the day's file without a second header.
    {
        clock.set(QDateTime({2024, 5, 2}, {0, 0, 1}));
        RaceJournal journal(folder, clock);
        journal.record(startOf("4", 40));
    }
    const std::string day1 = readAll(folder + "/2024-05-01.csv");
    EXPECT_EQ(day1, journalHeader() + "2024-05-01;23:59:59.990;START;10;;1;;;;;;\n" +
                        "2024-05-01;23:59:59.990;START;20;;2;;;;;;\n");
    const std::string day2 = readAll(folder + "/2024-05-02.csv");
    EXPECT_EQ(day2, journalHeader() + "2024-05-02;00:00:00.005;START;30;;3;;;;;;\n" +
                        "2024-05-02;00:00:01.000;START;40;;4;;;;;;\n");
}

TEST(appendDurably, CreatesAppendsAndRefusesWhatIsNoFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("j.csv");
    EXPECT_EQ(appendDurably(name, "H\n", "a\n"), AppendResult::Written);
    EXPECT_EQ(appendDurably(name, "H\n", "b\n"), AppendResult::Written);
    EXPECT_EQ(readAll(name), "H\na\nb\n");
    // An empty file left by someone gets the header too.
    QFile empty(dir.filePath("e.csv"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(appendDurably(empty.fileName(), "H\n", "a\n"), AppendResult::Written);
    EXPECT_EQ(readAll(empty.fileName()), "H\na\n");

    EXPECT_EQ(appendDurably(dir.path(), "H\n", "a\n"), AppendResult::NotRegularFile) << "a folder";
    EXPECT_EQ(appendDurably(dir.filePath("missing/j.csv"), "H\n", "a\n"), AppendResult::Failed);
}

namespace {
// Writes half the bytes, then fails as a full disk would.
bool writeHalf(int handle, std::string_view bytes) {
    const ssize_t n = ::write(handle, bytes.data(), bytes.size() / 2);
    (void)n;
    errno = ENOSPC;
    return false;
}

bool refuse() {
    errno = EIO;
    return false;
}
} // namespace

// Whichever step fails, the entry counts as not written and is tried again: not a byte of it may
// stay, or the retry leaves half a line, or the whole line twice.
TEST(appendDurably, AFailingStepLeavesTheFileAsItWasAndTheRetryWritesTheLineOnce) {
    struct Case {
        const char* what;
        AppendSteps steps;
        // The folder is flushed only for a new file.
        bool fresh;
    };
    const std::vector<Case> cases = {
        {"write, new file", {writeHalf, {}, {}, {}}, true},
        {"write", {writeHalf, {}, {}, {}}, false},
        {"flush, new file", {{}, [](int) { return refuse(); }, {}, {}}, true},
        {"flush", {{}, [](int) { return refuse(); }, {}, {}}, false},
        {"close", {{}, {}, [](int h) { return ::close(h) == 0 && refuse(); }, {}}, false},
        {"close, new file", {{}, {}, [](int h) { return ::close(h) == 0 && refuse(); }, {}}, true},
        {"folder flush", {{}, {}, {}, [](const QString&) { return refuse(); }}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString name = dir.filePath("j.csv");
        if (!c.fresh) {
            ASSERT_EQ(appendDurably(name, "H\n", "a\n"), AppendResult::Written);
        }
        const std::string before = c.fresh ? "" : "H\na\n";

        EXPECT_EQ(appendDurably(name, "H\n", "b;1\n", c.steps), AppendResult::Failed);
        EXPECT_EQ(readAll(name), before);
        EXPECT_EQ(appendDurably(name, "H\n", "b;1\n"), AppendResult::Written) << "the retry";
        EXPECT_EQ(readAll(name), (c.fresh ? "H\n" : before) + "b;1\n");
    }
}

// Two programs on one journal (two sessions, or two titles sharing the data folder): the second
// waits while the first appends, so the header is written once and a cut after a failed flush
// takes only the first's own bytes.
TEST(appendDurably, ASecondWriterWaitsForTheAppendThatRuns) {
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "the first one's flush fails" : "both succeed");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString name = dir.filePath("j.csv");
        std::future<AppendResult> second;
        AppendSteps steps;
        steps.sync = [&](int handle) {
            // Another handle of the file cannot take the lock now.
            const int probe = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
            EXPECT_GE(probe, 0);
            const int locked = ::flock(probe, LOCK_EX | LOCK_NB);
            const int error = errno;
            EXPECT_NE(locked, 0);
            EXPECT_EQ(error, EWOULDBLOCK);
            ::close(probe);
            second = std::async(std::launch::async,
                                [&] { return appendDurably(name, "H\n", "second\n"); });
            EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
                << "the second append ran in the middle of the first";
            return firstFails ? refuse() : ::fdatasync(handle) == 0;
        };
        EXPECT_EQ(appendDurably(name, "H\n", "first\n", steps),
                  firstFails ? AppendResult::Failed : AppendResult::Written);
        ASSERT_TRUE(second.valid());
        EXPECT_EQ(second.get(), AppendResult::Written);
        EXPECT_EQ(readAll(name), firstFails ? "H\nsecond\n" : "H\nfirst\nsecond\n");
    }
}

TEST(RaceJournal, AFolderThatCannotBeMadeFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakeWallClock clock(QDateTime({2024, 5, 1}, {9, 0}));
    RaceJournal journal(RaceJournal::folderIn(blocker.fileName()), clock);
    journal.record(startOf("1", 1));
    journal.waitUntilWritten();
    EXPECT_TRUE(journal.failing());
    EXPECT_EQ(journal.waiting(), 1u);
}

namespace {
// What someone put under the journal's names.
enum class Planted { FileLink, DanglingFileLink, FolderLink, DanglingFolderLink };
} // namespace

// A symbolic link under the journal file's name, or the journal folder's, is never written
// through, and a link that points nowhere never makes its target: the entry stays to be tried
// again, and the journal tells why it fails.
TEST(RaceJournal, NeverWritesThroughASymbolicLink) {
    struct Case {
        const char* what;
        Planted planted;
    };
    const std::vector<Case> cases = {
        {"the day's file links to another file", Planted::FileLink},
        {"the day's file links nowhere", Planted::DanglingFileLink},
        {"the journal folder links to another folder", Planted::FolderLink},
        {"the journal folder links nowhere", Planted::DanglingFolderLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = RaceJournal::folderIn(dir.path());
        const QString elsewhere = dir.filePath("elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString target = elsewhere + "/target.csv";
        switch (c.planted) {
        case Planted::FileLink: {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep\n");
            f.close();
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::link(target, folder + "/2024-05-01.csv"));
            break;
        }
        case Planted::DanglingFileLink:
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::link(target, folder + "/2024-05-01.csv"));
            break;
        case Planted::FolderLink:
            ASSERT_TRUE(QFile::link(elsewhere, folder));
            break;
        case Planted::DanglingFolderLink:
            ASSERT_TRUE(QFile::link(elsewhere + "/missing", folder));
            break;
        }
        FakeWallClock clock(QDateTime({2024, 5, 1}, {9, 0}));
        {
            RaceJournal journal(folder, clock);
            journal.record(startOf("1", 1));
            EXPECT_TRUE(journal.waitUntilWritten(std::chrono::seconds(20)));
            EXPECT_TRUE(journal.failing());
            EXPECT_EQ(journal.waiting(), 1u);
            EXPECT_EQ(journal.lastFailure(), AppendResult::SymbolicLink);
        }
        EXPECT_EQ(readAll(target), c.planted == Planted::FileLink ? "keep\n" : "<missing>");
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  c.planted == Planted::FileLink ? QStringList{"target.csv"} : QStringList{});
        EXPECT_FALSE(QFileInfo::exists(elsewhere + "/missing"));
        // The append alone refuses them as well, also when the journal's own check came first
        // and the link after it.
        EXPECT_EQ(appendDurably(folder + "/2024-05-01.csv", "H\n", "a\n"),
                  AppendResult::SymbolicLink);
        EXPECT_EQ(readAll(target), c.planted == Planted::FileLink ? "keep\n" : "<missing>");
    }
}

namespace {
// Calls append on a thread of its own. An append that opens a FIFO for writing waits for a reader
// for good: after a bounded wait the test fails, and a reader opened then lets the writer go on
// (it refuses the FIFO once it is open), so the test ends either way.
template <class Append> auto appendWithoutHanging(const QString& fifo, Append append) {
    auto result = std::async(std::launch::async, append);
    int reader = -1;
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the append blocked on the FIFO";
        reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    auto value = result.get();
    if (reader >= 0)
        ::close(reader);
    return value;
}

bool nothingToRead(int reader) {
    char c = 0;
    return ::read(reader, &c, 1) <= 0;
}
} // namespace

// A FIFO under the journal file's name (or a file system that blocks the open): the append
// neither waits for a reader nor writes to one that is there. It refuses what is no regular file.
TEST(appendDurably, RefusesAFifoWithoutWaitingForIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("j.csv");
    makeFifo(name);
    EXPECT_EQ(appendWithoutHanging(name, [&] { return appendDurably(name, "H\n", "a\n"); }),
              AppendResult::NotRegularFile)
        << "no reader";
    const int reader =
        ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(appendDurably(name, "H\n", "a\n"), AppendResult::NotRegularFile) << "a reader";
    EXPECT_TRUE(nothingToRead(reader)) << "nothing was written into the FIFO";
    ::close(reader);
}

// The journal with a FIFO for its day's file tells the failure at once and ends when asked,
// instead of hanging in the open with the entries of the whole session.
TEST(RaceJournal, AFifoForTheDaysFileFailsAtOnceAndTheJournalEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = RaceJournal::folderIn(dir.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = folder + "/2024-05-01.csv";
    makeFifo(fifo);
    FakeWallClock clock(QDateTime({2024, 5, 1}, {9, 0}));
    auto journal = std::make_unique<RaceJournal>(folder, clock);
    journal->record(startOf("1", 1));
    const bool failed = appendWithoutHanging(fifo, [&] {
        return journal->waitUntilWritten(std::chrono::seconds(20)) && journal->failing();
    });
    EXPECT_TRUE(failed);
    EXPECT_EQ(journal->lastFailure(), AppendResult::NotRegularFile);
    journal->record(startOf("2", 2));
    EXPECT_TRUE(journal->stop(std::chrono::seconds(20))) << "the end does not hang";
    EXPECT_EQ(journal->waiting(), 2u) << "both entries are still the journal's, not the FIFO's";
}

// The journal holds the names of the race: its folders and files are made for their owner
// only, whatever the mask of new files. A day's file that was there keeps its mode: its owner
// may have opened it to others on purpose.
TEST(RaceJournal, MakesItsFoldersAndFilesForTheOwnerOnly) {
    const ScopedUmask openToAll(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("data");
    const QString folder = RaceJournal::folderIn(data);
    FakeWallClock clock(QDateTime({2024, 5, 1}, {9, 0}));
    {
        RaceJournal journal(folder, clock);
        journal.record(startOf("1", 1));
        journal.waitUntilWritten();
        ASSERT_FALSE(journal.failing());
    }
    EXPECT_EQ(modeOf(data), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + "/2024-05-01.csv"), 0600);

    const QString older = folder + "/2024-05-02.csv";
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0640), 0);
    clock.set(QDateTime({2024, 5, 2}, {9, 0}));
    {
        RaceJournal journal(folder, clock);
        journal.record(startOf("2", 2));
    }
    EXPECT_EQ(readAll(older), journalHeader() + "2024-05-02;09:00:00.000;START;2;;2;;;;;;\n");
    EXPECT_EQ(modeOf(older), 0640);
}
