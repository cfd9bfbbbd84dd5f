#include "base/PostedCalls.h"
#include "support/EventLoopGuard.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "base_thread_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class PostedCallsTest : public ::testing::Test {
protected:
    PostedCallsTest() { application(); }
};
} // namespace

// Calls from two threads run on the receiver's thread, from its event loop only, each thread's
// in the order it posted them; what a call carries was made on the posting thread.
TEST_F(PostedCallsTest, CallsFromOtherThreadsRunOnTheReceiversThreadInOrder) {
    PostedCalls calls;
    constexpr int kPerThread = 300;
    std::vector<std::pair<int, std::string>> ran;
    std::vector<QThread*> ranOn;
    std::vector<std::thread> posters;
    for (int p = 0; p < 2; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPerThread; ++i) {
                auto text = std::make_unique<std::string>(std::to_string(i));
                calls.post([&, p, text = std::shared_ptr<std::string>(std::move(text))] {
                    ran.emplace_back(p, *text);
                    ranOn.push_back(QThread::currentThread());
                });
            }
        });
    for (std::thread& t : posters)
        t.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs outside the event loop";

    ASSERT_TRUE(processUntil([&] { return ran.size() == 2 * kPerThread; }));
    std::vector<int> next(2, 0);
    for (const auto& [p, text] : ran) {
        EXPECT_EQ(text, std::to_string(next[static_cast<std::size_t>(p)])) << "poster " << p;
        ++next[static_cast<std::size_t>(p)];
    }
    EXPECT_EQ(ranOn, std::vector<QThread*>(ran.size(), QThread::currentThread()));
}

// A receiver that ends drops the calls still waiting, unrun, and what they hold; a poster kept
// beyond it drops every later call.
TEST_F(PostedCallsTest, AReceiverThatEndsRunsNothingMore) {
    auto calls = std::make_unique<PostedCalls>();
    const PostedCalls::Poster post = calls->poster();
    auto held = std::make_shared<int>(0);
    int ran = 0;
    std::thread([&] {
        for (int i = 0; i < 10; ++i)
            post([&ran, held] { ++ran; });
    }).join();
    EXPECT_EQ(held.use_count(), 11);

    calls.reset();
    EXPECT_EQ(held.use_count(), 1) << "the waiting calls are gone";
    std::thread([&] { post([&ran, held] { ++ran; }); }).join();
    EXPECT_EQ(held.use_count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

// A call that ends the receiver: the calls behind it do not run.
TEST_F(PostedCallsTest, ACallThatEndsTheReceiverIsTheLastToRun) {
    auto calls = std::make_unique<PostedCalls>();
    std::vector<std::string> ran;
    calls->post([&] {
        ran.emplace_back("first");
        calls.reset();
    });
    calls->post([&] { ran.emplace_back("second"); });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
}

// A call that runs a nested event loop (a message box) has the next call run inside it, as Qt
// runs its own queued calls.
TEST_F(PostedCallsTest, ANestedEventLoopRunsTheNextCalls) {
    PostedCalls calls;
    std::vector<std::string> ran;
    calls.post([&] {
        ran.emplace_back("box opens");
        QCoreApplication::processEvents();
        ran.emplace_back("box closes");
    });
    calls.post([&] { ran.emplace_back("next"); });
    ASSERT_TRUE(processUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"box opens", "next", "box closes"}));
}

// The receiver may live on another thread than the one that makes it: the calls run there.
TEST_F(PostedCallsTest, CallsRunOnTheThreadGiven) {
    QThread thread;
    thread.start();
    std::vector<int> ran;
    std::vector<QThread*> ranOn;
    {
        PostedCalls calls(&thread);
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        for (int i = 0; i < 100; ++i)
            calls.post([&, i] {
                ran.push_back(i);
                ranOn.push_back(QThread::currentThread());
            });
        calls.post([&] {
            const std::lock_guard lock(mutex);
            done = true;
            doneChanged.notify_one();
        });
        std::unique_lock lock(mutex);
        doneChanged.wait(lock, [&] { return done; });
        lock.unlock();
        thread.quit();
        thread.wait();
    }
    std::vector<int> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(ranOn, std::vector<QThread*>(100, &thread));
}
