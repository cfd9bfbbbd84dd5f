#include "base/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
using Policy = BackgroundWriter::Policy;

// A disk the test drives: it holds a write until released, fails while told to, and records
// the writes tried and those that succeeded, in order.
class Disk {
public:
    BackgroundWriter::Write write(int id) {
        return [this, id] { return take(id); };
    }
    void hold(bool held) {
        const std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }
    void fail(bool failing) {
        const std::lock_guard lock(mutex_);
        failing_ = failing;
    }
    // The time limit only keeps a broken writer from hanging the test run.
    bool waitForTries(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return tried_.size() >= n; });
    }
    bool waitForWritten(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return written_.size() >= n; });
    }
    bool inWrite() {
        const std::lock_guard lock(mutex_);
        return inWrite_;
    }
    std::vector<int> tried() {
        const std::lock_guard lock(mutex_);
        return tried_;
    }
    std::vector<int> written() {
        const std::lock_guard lock(mutex_);
        return written_;
    }

private:
    bool take(int id) {
        std::unique_lock lock(mutex_);
        tried_.push_back(id);
        inWrite_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        inWrite_ = false;
        if (failing_)
            return false;
        written_.push_back(id);
        changed_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool failing_ = false;
    bool inWrite_ = false;
    std::vector<int> tried_;
    std::vector<int> written_;
};

struct Heard {
    std::mutex mutex;
    std::vector<bool> results;
    BackgroundWriter::WriteListener listener() {
        return [this](bool written) {
            const std::lock_guard lock(mutex);
            results.push_back(written);
        };
    }
    std::vector<bool> get() {
        const std::lock_guard lock(mutex);
        return results;
    }
};

std::vector<int> upTo(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1);
    return v;
}

// Every case runs under both policies; where they part, the case says what each does.
class BackgroundWriterTest : public ::testing::TestWithParam<Policy> {
protected:
    bool everyWrite() const { return GetParam() == Policy::EveryWrite; }
    // Holds the disk inside write 1 while writes 2 and 3 come behind it.
    bool twoWaitBehindARunningWrite(BackgroundWriter& writer) {
        disk.hold(true);
        writer.put(disk.write(1));
        const bool running = disk.waitForTries(1);
        if (!running)
            disk.hold(false);
        writer.put(disk.write(2));
        writer.put(disk.write(3));
        return running;
    }

    Disk disk;
    Heard heard;
};
} // namespace

// The hand-over never waits for the disk: a writer that hangs in its first write takes the rest
// all the same. EveryWrite then writes them all in order; LatestOnly only the newest.
TEST_P(BackgroundWriterTest, HandsOverWithoutWaitingForTheDisk) {
    disk.hold(true);
    BackgroundWriter writer(GetParam());
    writer.put(disk.write(1));
    ASSERT_TRUE(disk.waitForTries(1));
    for (int i = 2; i <= 100; ++i)
        writer.put(disk.write(i));
    EXPECT_EQ(writer.waiting(), everyWrite() ? 100u : 1u);
    EXPECT_FALSE(writer.upToDate());
    EXPECT_FALSE(writer.waitUntilWritten(20ms)) << "the bounded wait ends with its while";
    EXPECT_TRUE(disk.written().empty());

    disk.hold(false);
    EXPECT_TRUE(writer.waitUntilWritten(1min));
    EXPECT_EQ(disk.written(), (everyWrite() ? upTo(100) : std::vector<int>{1, 100}));
    EXPECT_EQ(writer.waiting(), 0u);
    EXPECT_TRUE(writer.upToDate());
    EXPECT_FALSE(writer.failing());
}

// A failed write: EveryWrite keeps it first in line, tries it again when the next comes and
// tells of the failure once; LatestOnly keeps it only until a newer one takes its place, writes
// that one instead and tells every result.
TEST_P(BackgroundWriterTest, AFailedWriteIsReportedAndWritingGoesOnWhenTheDiskIsBack) {
    disk.fail(true);
    // No retry after a pause here: only what the test does makes the writer write.
    BackgroundWriter writer(GetParam(), std::chrono::hours(1));
    writer.setWriteListener(heard.listener());
    writer.put(disk.write(1));
    writer.waitUntilWritten();
    EXPECT_TRUE(writer.failing());
    EXPECT_FALSE(writer.upToDate());
    EXPECT_EQ(writer.waiting(), 1u) << "kept to be tried again";

    writer.put(disk.write(2));
    ASSERT_TRUE(disk.waitForTries(2));
    writer.waitUntilWritten();
    EXPECT_EQ(disk.tried(), (everyWrite() ? std::vector<int>{1, 1} : std::vector<int>{1, 2}));
    EXPECT_EQ(writer.waiting(), everyWrite() ? 2u : 1u) << "nothing but the older is dropped";
    EXPECT_EQ(heard.get(),
              (everyWrite() ? std::vector<bool>{false} : std::vector<bool>{false, false}));

    disk.fail(false);
    writer.put(disk.write(3));
    ASSERT_TRUE(disk.waitForTries(everyWrite() ? 5 : 3));
    writer.waitUntilWritten();
    EXPECT_EQ(disk.written(), (everyWrite() ? std::vector<int>{1, 2, 3} : std::vector<int>{3}));
    EXPECT_EQ(heard.get(), (everyWrite() ? std::vector<bool>{false, true}
                                         : std::vector<bool>{false, false, true}));
    EXPECT_FALSE(writer.failing());
    EXPECT_TRUE(writer.upToDate());
}

// The end writes what still waits: every write, or the newest.
TEST_P(BackgroundWriterTest, TheEndWritesWhatWaits) {
    {
        BackgroundWriter writer(GetParam());
        ASSERT_TRUE(twoWaitBehindARunningWrite(writer));
        disk.hold(false);
    }
    EXPECT_EQ(disk.written(), (everyWrite() ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 3}));
}

// A disk that fails does not hold the end: EveryWrite gives the first write in line one more
// try and ends when it fails, never writing a later one ahead of it; LatestOnly tries the newest
// and never again an older one.
TEST_P(BackgroundWriterTest, AtTheEndTheFirstFailureEndsTheWriter) {
    disk.fail(true);
    {
        BackgroundWriter writer(GetParam(), std::chrono::hours(1));
        writer.put(disk.write(1));
        writer.waitUntilWritten();
        writer.put(disk.write(2));
    }
    const std::vector<int> tried = disk.tried();
    EXPECT_TRUE(disk.written().empty());
    if (everyWrite()) {
        EXPECT_EQ(std::count(tried.begin(), tried.end(), 2), 0);
        EXPECT_GE(tried.size(), 2u) << "the end tries the first again";
    } else {
        ASSERT_GE(tried.size(), 2u);
        EXPECT_EQ(tried[0], 1);
        EXPECT_EQ(std::count(tried.begin() + 1, tried.end(), 2), tried.size() - 1)
            << "only the newest after the first";
    }
}

// What waits is dropped at once; what runs ends first, and no write starts while whileIdle runs.
TEST_P(BackgroundWriterTest, DropWaitingLetsTheRunningWriteEndFirst) {
    BackgroundWriter writer(GetParam());
    ASSERT_TRUE(twoWaitBehindARunningWrite(writer));
    std::vector<int> writtenWhileIdle;
    bool writeRanWhileIdle = true;
    std::thread dropper([&] {
        writer.dropWaiting(std::chrono::seconds(30), [&] {
            writtenWhileIdle = disk.written();
            writeRanWhileIdle = disk.inWrite();
        });
    });
    // With EveryWrite the running write still counts as waiting until it is done.
    const std::size_t running = everyWrite() ? 1 : 0;
    while (writer.waiting() > running)
        std::this_thread::yield();
    disk.hold(false);
    dropper.join();
    EXPECT_EQ(writtenWhileIdle, std::vector<int>{1});
    EXPECT_FALSE(writeRanWhileIdle);
    EXPECT_EQ(writer.waiting(), 0u);

    writer.put(disk.write(4));
    writer.waitUntilWritten();
    EXPECT_EQ(disk.written(), (std::vector<int>{1, 4})) << "writing goes on after the drop";
}

INSTANTIATE_TEST_SUITE_P(, BackgroundWriterTest,
                         ::testing::Values(Policy::EveryWrite, Policy::LatestOnly),
                         [](const ::testing::TestParamInfo<Policy>& info) {
                             return info.param == Policy::EveryWrite ? "EveryWrite" : "LatestOnly";
                         });

// EveryWrite tries a failed write again on its own after the pause, and at once when a new
// write comes, also one that came while the failing write ran.
TEST(BackgroundWriterRetry, AFailedWriteIsTriedAgainAfterThePauseOrWhenANewOneComes) {
    struct Case {
        const char* what;
        std::chrono::milliseconds pause;
        bool newWrite;
        bool whileItRuns;
    };
    const std::vector<Case> cases{
        {"after the pause", 10ms, false, false},
        {"when a new write comes", std::chrono::hours(1), true, false},
        {"when a new write came while it ran", std::chrono::hours(1), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        disk.fail(true);
        disk.hold(c.whileItRuns);
        BackgroundWriter writer(Policy::EveryWrite, c.pause);
        writer.put(disk.write(1));
        ASSERT_TRUE(disk.waitForTries(1));
        if (!c.whileItRuns)
            writer.waitUntilWritten();
        if (c.newWrite)
            writer.put(disk.write(2));
        disk.hold(false);
        ASSERT_TRUE(disk.waitForTries(2));
        EXPECT_EQ(disk.tried()[1], 1) << "the failed write stays first";
        disk.fail(false);
        if (c.newWrite)
            writer.put(disk.write(3));
        const std::vector<int> all = c.newWrite ? std::vector<int>{1, 2, 3} : std::vector<int>{1};
        ASSERT_TRUE(disk.waitForWritten(all.size()));
        EXPECT_EQ(disk.written(), all);
    }
}

// LatestOnly tries a failed write again on its own after the pause, until the disk takes it;
// a newer write takes its place and is the only one written then.
TEST(BackgroundWriterRetry, LatestOnlyTriesTheNewestAgainUntilTheDiskIsBack) {
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "a newer write came meanwhile" : "no newer write");
        Disk disk;
        Heard heard;
        disk.fail(true);
        BackgroundWriter writer(Policy::LatestOnly, 10ms);
        writer.setWriteListener(heard.listener());
        writer.put(disk.write(1));
        ASSERT_TRUE(disk.waitForTries(3)) << "tried again without a new write";
        EXPECT_TRUE(writer.failing());
        if (newer)
            writer.put(disk.write(2));
        disk.fail(false);
        ASSERT_TRUE(disk.waitForWritten(1));
        EXPECT_TRUE(writer.waitUntilWritten(10s));
        EXPECT_EQ(disk.written(), std::vector<int>{newer ? 2 : 1});
        EXPECT_TRUE(writer.upToDate());
        EXPECT_EQ(writer.waiting(), 0u);
        const std::vector<bool> results = heard.get();
        ASSERT_FALSE(results.empty());
        EXPECT_FALSE(results.front());
        EXPECT_TRUE(results.back());
        const std::vector<int> tried = disk.tried();
        if (newer) {
            const auto firstTwo = std::find(tried.begin(), tried.end(), 2);
            EXPECT_EQ(std::count(firstTwo, tried.end(), 1), 0) << "the older after the newer";
        }
    }
}

// The bounded end: what waits gets its try and the thread ends within the bound; a write that
// hangs does not hold it, and nothing handed over after the end is written.
TEST_P(BackgroundWriterTest, StopEndsTheThreadWithinItsBound) {
    {
        BackgroundWriter writer(GetParam());
        ASSERT_TRUE(twoWaitBehindARunningWrite(writer));
        disk.hold(false);
        EXPECT_TRUE(writer.stop(1min));
        EXPECT_EQ(disk.written(),
                  (everyWrite() ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 3}));
        writer.put(disk.write(4));
        EXPECT_TRUE(writer.waitUntilWritten(1min)) << "a wait after the end does not hang";
    }
    EXPECT_EQ(disk.tried().back(), 3) << "nothing after the end";

    disk.hold(true);
    BackgroundWriter hung(GetParam());
    const std::size_t before = disk.tried().size();
    hung.put(disk.write(5));
    const bool running = disk.waitForTries(before + 1);
    EXPECT_TRUE(running);
    EXPECT_EQ(hung.stop(50ms), !running) << "the write still hangs";
    disk.hold(false);
    EXPECT_TRUE(hung.stop(1min)) << "once it is done the thread ends";
    EXPECT_EQ(disk.written().back(), 5);
}
