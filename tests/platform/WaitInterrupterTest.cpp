/*
 * Checks that a thread blocked in a system call can be woken by a signal and does not slip back
 * into its wait. The tests look at the installed handler, then interrupt a thread that reads from
 * an empty pipe, then interrupt before any wait has begun. A wait is bracketed by enter() and
 * leave(), and must not start when enter() answers false.
 */
#include "platform/linux/WaitInterrupter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <signal.h>
#include <unistd.h>

TEST(WaitInterrupter, HandlerLetsTheCallFailInsteadOfRestarting) {
    WaitInterrupter interrupter;
    struct sigaction sa {};
    ASSERT_EQ(sigaction(WaitInterrupter::signalNumber(), nullptr, &sa), 0);
    EXPECT_NE(sa.sa_handler, SIG_DFL);
    EXPECT_NE(sa.sa_handler, SIG_IGN);
    // With SA_RESTART the kernel would resume a blocked read by itself, and the waiting thread
    // would never see EINTR.
    EXPECT_EQ(sa.sa_flags & SA_RESTART, 0);
}

TEST(WaitInterrupter, WakesAThreadBlockedInASystemCall) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    WaitInterrupter interrupter;
    std::atomic<bool> entered{false};
    ssize_t got = 0;
    int error = 0;
    std::thread waiter([&] {
        const bool inside = interrupter.enter();
        EXPECT_TRUE(inside);
        entered = true;
        if (!inside)
            return;
        char c;
        got = ::read(fds[0], &c, 1); // nothing is ever written but by the guard below
        error = errno;
        interrupter.leave();
    });
    // Once entered is set, interrupt() meets a thread that is already inside, not one whose
    // enter() would answer false.
    while (!entered)
        std::this_thread::yield();

    // If the signal did not wake the reader, this byte does, and the test fails instead of
    // hanging.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock lk(m);
        if (!cv.wait_for(lk, std::chrono::seconds(5), [&] { return done; }))
            (void)!::write(fds[1], "x", 1);
    });

    interrupter.interrupt();
    waiter.join();
    {
        std::lock_guard lk(m);
        done = true;
    }
    cv.notify_all();
    guard.join();
    ::close(fds[0]);
    ::close(fds[1]);

    EXPECT_EQ(got, -1);
    EXPECT_EQ(error, EINTR);
    EXPECT_TRUE(interrupter.interrupted());
}

TEST(WaitInterrupter, InterruptBeforeTheWaitStopsItFromStarting) {
    WaitInterrupter interrupter;
    interrupter.interrupt(); // nobody inside: returns at once
    EXPECT_FALSE(interrupter.enter());
    // Asked twice, because a refusal does not use up the interrupt: it holds until reset().
    EXPECT_FALSE(interrupter.enter());
    interrupter.reset();
    EXPECT_TRUE(interrupter.enter());
    interrupter.leave();
}
