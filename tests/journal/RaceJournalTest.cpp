#include "journal/RaceJournal.h"
#include "journal/DurableAppend.h"
#include "support/FakeWallClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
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

// An appender that fails while told to, and records what it was given.
struct SwitchedAppender {
    std::atomic<bool> fail{false};
    std::atomic<int> tries{0};
    std::mutex mutex;
    std::vector<std::pair<QString, std::string>> written;

    RaceJournal::Appender fn() {
        return [this](const QString& name, std::string_view, std::string_view line) {
            ++tries;
            if (fail)
                return false;
            const std::lock_guard<std::mutex> guard(mutex);
            written.emplace_back(name, std::string(line));
            return true;
        };
    }
};

struct Heard {
    std::mutex mutex;
    std::vector<bool> results;
    void operator()(bool written) {
        const std::lock_guard<std::mutex> guard(mutex);
        results.push_back(written);
    }
    std::vector<bool> get() {
        const std::lock_guard<std::mutex> guard(mutex);
        return results;
    }
};

template <class Pred> bool waitFor(Pred pred) {
    for (int i = 0; i < 500; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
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

TEST(RaceJournal, AnEntryThatCannotBeWrittenIsKeptAndWrittenWhenTheDiskIsBack) {
    FakeWallClock clock(QDateTime({2024, 5, 1}, {9, 0}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SwitchedAppender disk;
    Heard heard;
    disk.fail = true;
    {
        RaceJournal journal(dir.path(), clock, disk.fn());
        journal.setWriteListener([&heard](bool w) { heard(w); });
        journal.record(startOf("1", 1));
        journal.record(startOf("2", 2));
        ASSERT_TRUE(waitFor([&] { return journal.failing(); }));
        EXPECT_EQ(heard.get(), std::vector<bool>{false}) << "told once, not at every try";
        EXPECT_EQ(journal.waiting(), 2u) << "nothing is dropped";
        // Tried again on its own.
        const int tries = disk.tries;
        ASSERT_TRUE(waitFor([&] { return disk.tries > tries; }));
        EXPECT_EQ(heard.get(), std::vector<bool>{false});

        disk.fail = false;
        journal.record(startOf("3", 3));
        ASSERT_TRUE(waitFor([&] { return journal.waiting() == 0; }));
        EXPECT_FALSE(journal.failing());
        EXPECT_EQ(heard.get(), (std::vector<bool>{false, true}));
    }
    ASSERT_EQ(disk.written.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(disk.written[static_cast<std::size_t>(i)].second.find(
                      ";START;" + std::to_string(i + 1) + ";"),
                  std::string::npos)
            << "in the order they came";
}

TEST(RaceJournal, RecordNeverWaitsForTheDisk) {
    FakeWallClock clock(QDateTime({2024, 5, 1}, {9, 0}));
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    std::atomic<int> written{0};
    RaceJournal journal(QDir::tempPath(), clock,
                        [&](const QString&, std::string_view, std::string_view) {
                            const std::lock_guard<std::mutex> wait(gate);
                            ++written;
                            return true;
                        });
    // The writer hangs on the first entry; the hand-over goes on all the same.
    for (int i = 0; i < 100; ++i)
        journal.record(startOf(std::to_string(i), i));
    EXPECT_EQ(written, 0);
    EXPECT_GE(journal.waiting(), 99u);
    closed.unlock();
    journal.waitUntilWritten();
    EXPECT_EQ(written, 100);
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
