#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs writes on a thread of its own, so that the user-interface thread never waits for the
// disk. put() hands a write over and returns at once; the thread runs the writes one at a time.
// Which writes run, and when a failed one runs again, is the policy's.
class BackgroundWriter {
public:
    // One write, run on the writer's thread; true when it reached the disk.
    using Write = std::function<bool()>;
    // Called on the writer's thread, before the write counts as done: a waiter sees its result.
    using WriteListener = std::function<void(bool written)>;

    enum class Policy {
        // Every write, in the order handed over, each done before the next starts. A write that
        // fails stays first in line and is tried again after a pause and whenever a new one comes,
        // so nothing is lost or reordered while the disk is away. The listener hears when
        // writing starts failing and when it works again, not every retry.
        EveryWrite,
        // Only the newest: a write handed over while another waits replaces it, so the disk
        // never falls behind by more than one write. A write that fails waits to be tried again,
        // after a pause, unless a newer one has come, which then runs at once in its place: the
        // disk catches up with the newest when it comes back, without a next write. The
        // listener hears the result of every try.
        LatestOnly,
    };

    explicit BackgroundWriter(Policy policy,
                              std::chrono::milliseconds retryPause = std::chrono::seconds(1));
    // Gives each write that still waits one try, in order; the first that fails ends the thread.
    // Waits for the thread's end however long it takes, unless stop() has seen it end.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Waits for a write that runs: the listener is called outside the lock.
    void setWriteListener(WriteListener listener);
    void put(Write write);
    // Blocks until nothing waits and no write runs, or until what waits is held by a failure.
    void waitUntilWritten();
    // The same, for at most bound (a disk that hangs must not hold the program's end for good);
    // false when it ran out.
    bool waitUntilWritten(std::chrono::milliseconds bound);
    // Writes handed over and not done yet; with EveryWrite the one that runs counts too.
    std::size_t waiting() const;
    // Whether the last write failed.
    bool failing() const;
    // Nothing waits, nothing runs and the last write succeeded.
    bool upToDate() const;
    // Drops what waits, waits at most bound for the write that runs (a disk that hangs), then
    // calls whileIdle before any write can start again; false when the wait ran out, and then
    // whileIdle is not called.
    bool dropWaiting(std::chrono::milliseconds bound, const std::function<void()>& whileIdle);
    // The end as the destructor makes it, waiting at most bound for it (a disk that hangs, a
    // file that blocks its open). True when the thread has ended; false when a write still runs,
    // and then everything the writes use must stay as it is until the process ends: the
    // destructor would wait for the thread. Nothing handed over later is written.
    bool stop(std::chrono::milliseconds bound);
    // Begins that end without waiting for it: stop() then waits only for what is left.
    void requestStop();

private:
    void run();
    void runWrites(std::unique_lock<std::mutex>& lock);
    // Under mutex_: the first write failed and waits to be tried again; no write has come since
    // that try started.
    bool heldByFailure() const;
    bool drained() const;

    const Policy policy_;
    const std::chrono::milliseconds retryPause_;
    WriteListener listener_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Write> queue_;
    // Every write handed over so far, counted.
    std::size_t handedOver_ = 0;
    // How many writes had come when the last write started.
    std::size_t seen_ = 0;
    bool writing_ = false;
    bool failing_ = false;
    bool stopping_ = false;
    // Set by the thread as its last act.
    bool ended_ = false;
    std::thread worker_;
};
