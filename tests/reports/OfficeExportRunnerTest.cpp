#include "reports/OfficeExportRunner.h"
#include "base/RaceTimerError.h"
#include "reports/ScreenCursor.h"
#include "support/EventLoopGuard.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {
using namespace std::chrono_literals;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "reports_office_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A job that waits until the test lets it go.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool waitUntilEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [this] { return entered_; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// The cursor changes as they reach the receiver's thread, with the thread they reached.
class RecordingCursor : public ScreenCursor {
public:
    void setScreenCursor(ScreenCursorShape shape) override {
        shapes.push_back(shape);
        threads.push_back(QThread::currentThread());
    }
    std::vector<ScreenCursorShape> shapes;
    std::vector<QThread*> threads;
};

// How an export ended, as handed to finished: on which thread, with which error text.
struct End {
    QThread* thread = nullptr;
    std::optional<std::string> error;
};

class ExportRunner : public ::testing::Test {
protected:
    ExportRunner() { application(); }

    std::function<void(std::exception_ptr)> recordEnd() {
        return [this](std::exception_ptr e) {
            End end{QThread::currentThread(), std::nullopt};
            if (e) {
                try {
                    std::rethrow_exception(e);
                } catch (const RaceTimerError& error) {
                    end.error = error.what();
                }
            }
            ends.push_back(end);
        };
    }
    bool handedBack(std::size_t count) {
        return processUntil([&] { return ends.size() >= count && !runner->running(); });
    }

    QObject receiver;
    std::unique_ptr<OfficeExportRunner> runner = std::make_unique<OfficeExportRunner>(receiver);
    std::vector<End> ends;
};
} // namespace

// The job runs on another thread; its end, with or without an error, comes back on the
// receiver's thread, and only through its event queue.
TEST_F(ExportRunner, TheEndComesBackOnTheReceiversThreadWithTheJobsError) {
    struct Case {
        const char* what;
        std::function<void()> job;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        {"ends well", [] {}, std::nullopt},
        {"fails", [] { throw RaceTimerError("Keine Tabellenkalkulation"); },
         "Keine Tabellenkalkulation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ends.clear();
        std::promise<QThread*> ranOn;
        ASSERT_TRUE(runner->start(
            [&ranOn, job = c.job] {
                ranOn.set_value(QThread::currentThread());
                job();
            },
            recordEnd()));
        EXPECT_NE(ranOn.get_future().get(), QThread::currentThread());
        EXPECT_TRUE(ends.empty()) << "nothing is handed over outside the event loop";
        ASSERT_TRUE(handedBack(1));
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].thread, QThread::currentThread());
        EXPECT_EQ(ends[0].error, c.error);
    }
}

// One export at a time: a start while one runs does nothing, also after the job itself has
// ended but before its end is handed back.
TEST_F(ExportRunner, AStartWhileOneRunsDoesNothing) {
    Gate gate;
    ASSERT_TRUE(runner->start([&gate] { gate.wait(); }, recordEnd()));
    ASSERT_TRUE(gate.waitUntilEntered());
    std::atomic<int> others = 0;
    EXPECT_TRUE(runner->running());
    EXPECT_FALSE(runner->start([&others] { ++others; }, recordEnd()));
    gate.open();
    ASSERT_TRUE(runner->waitFor(5s));
    EXPECT_FALSE(runner->running()) << "waitFor hands the end over itself";
    ASSERT_EQ(ends.size(), 1u);

    // Ended, but the hand-over still waits in the event queue.
    Gate second;
    second.open();
    ASSERT_TRUE(runner->start([&second] { second.wait(); }, recordEnd()));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(runner->running());
    EXPECT_FALSE(runner->start([&others] { ++others; }, recordEnd()));
    ASSERT_TRUE(handedBack(2));
    EXPECT_EQ(others.load(), 0);
    EXPECT_EQ(ends.size(), 2u) << "the late hand-over of the first export delivers nothing twice";
    EXPECT_TRUE(runner->start([&others] { ++others; }, recordEnd())) << "free again";
    ASSERT_TRUE(handedBack(3));
    EXPECT_EQ(others.load(), 1);
}

// The bounded wait: false while the job runs on, true once it has ended.
TEST_F(ExportRunner, WaitForIsBounded) {
    Gate gate;
    ASSERT_TRUE(runner->start([&gate] { gate.wait(); }, recordEnd()));
    ASSERT_TRUE(gate.waitUntilEntered());
    EXPECT_FALSE(runner->waitFor(30ms));
    EXPECT_TRUE(runner->running());
    EXPECT_TRUE(ends.empty());
    gate.open();
    EXPECT_TRUE(runner->waitFor(5s));
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_TRUE(runner->waitFor(0ms)) << "nothing runs";
}

// Cursor changes made on the export thread reach the real cursor on the receiver's thread, in
// order, before the export's end; after the runner has gone they are dropped.
TEST_F(ExportRunner, TheQueuedCursorChangesOnTheReceiversThreadInOrder) {
    RecordingCursor real;
    const std::shared_ptr<ScreenCursor> cursor = runner->queuedCursor(real);
    std::vector<ScreenCursorShape> atEnd;
    ASSERT_TRUE(runner->start(
        [cursor] {
            cursor->setScreenCursor(ScreenCursorShape::HourGlass);
            cursor->setScreenCursor(ScreenCursorShape::Default);
        },
        [&](std::exception_ptr) { atEnd = real.shapes; }));
    ASSERT_TRUE(processUntil([&] { return !runner->running(); }));
    const std::vector<ScreenCursorShape> expected{ScreenCursorShape::HourGlass,
                                                  ScreenCursorShape::Default};
    EXPECT_EQ(atEnd, expected);
    EXPECT_EQ(real.threads, std::vector<QThread*>(2, QThread::currentThread()));

    runner.reset();
    cursor->setScreenCursor(ScreenCursorShape::HourGlass);
    QCoreApplication::processEvents();
    EXPECT_EQ(real.shapes, expected);
}

// A runner that goes while its export still runs waits a bounded time, then leaves the export
// to end on its own; nothing of it reaches the receiver any more.
TEST_F(ExportRunner, GoingWhileAnExportRunsLeavesItAfterTheBoundedWait) {
    constexpr std::chrono::milliseconds bound{50};
    runner = std::make_unique<OfficeExportRunner>(receiver, bound);
    auto gate = std::make_shared<Gate>();
    auto endedAlone = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(runner->start(
        [gate, endedAlone] {
            gate->wait();
            endedAlone->set_value();
        },
        recordEnd()));
    ASSERT_TRUE(gate->waitUntilEntered());
    const auto before = std::chrono::steady_clock::now();
    runner.reset();
    EXPECT_GE(std::chrono::steady_clock::now() - before, bound);
    gate->open();
    ASSERT_EQ(endedAlone->get_future().wait_for(5s), std::future_status::ready);
    std::this_thread::sleep_for(20ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ends.empty());
}
