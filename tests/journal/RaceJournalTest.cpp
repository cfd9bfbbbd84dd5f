#include "journal/RaceJournal.h"
#include "journal/DurableAppend.h"
#include "support/FakeWallClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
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
    EXPECT_TRUE(appendDurably(name, "H\n", "a\n"));
    EXPECT_TRUE(appendDurably(name, "H\n", "b\n"));
    EXPECT_EQ(readAll(name), "H\na\nb\n");
    // An empty file left by someone gets the header too.
    QFile empty(dir.filePath("e.csv"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(appendDurably(empty.fileName(), "H\n", "a\n"));
    EXPECT_EQ(readAll(empty.fileName()), "H\na\n");

    EXPECT_FALSE(appendDurably(dir.path(), "H\n", "a\n")) << "a folder";
    EXPECT_FALSE(appendDurably(dir.filePath("missing/j.csv"), "H\n", "a\n"));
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
            ASSERT_TRUE(appendDurably(name, "H\n", "a\n"));
        }
        const std::string before = c.fresh ? "" : "H\na\n";

        EXPECT_FALSE(appendDurably(name, "H\n", "b;1\n", c.steps));
        EXPECT_EQ(readAll(name), before);
        EXPECT_TRUE(appendDurably(name, "H\n", "b;1\n")) << "the retry";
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
        std::future<bool> second;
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
        EXPECT_EQ(appendDurably(name, "H\n", "first\n", steps), !firstFails);
        ASSERT_TRUE(second.valid());
        EXPECT_TRUE(second.get());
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
