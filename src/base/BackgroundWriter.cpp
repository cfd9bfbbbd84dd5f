/*
 * Runs queued writes one at a time on a worker thread, with the queue, flags and counters guarded
 * by one mutex. A put wakes the worker, which releases the mutex while it runs the write and calls
 * the listener, then takes it again to record the outcome and notify the waiting callers. Two
 * counters tell whether a write has come since the last try began; that decides between an
 * immediate retry and a pause. Stopping lets the worker try what is left before it ends.
 */
#include "base/BackgroundWriter.h"

#include <utility>

// The thread starts inside the initializer list, so worker_ must stay the last member: run() uses
// the mutex, queue and flags at once.
BackgroundWriter::BackgroundWriter(Policy policy, std::chrono::milliseconds retryPause)
    : policy_(policy), retryPause_(retryPause), worker_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    requestStop();
    if (worker_.joinable())
        worker_.join();
}

void BackgroundWriter::requestStop() {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

bool BackgroundWriter::stop(std::chrono::milliseconds bound) {
    requestStop();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A join has no time limit, so the bounded wait is for ended_; the join after it has only
        // the thread's return left to wait for.
        if (!idle_.wait_for(lock, bound, [this] { return ended_; }))
            return false;
    }
    if (worker_.joinable())
        worker_.join();
    return true;
}

void BackgroundWriter::setWriteListener(WriteListener listener) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The worker reads listener_ without the lock while writing_ is set, so replacing it earlier
    // would be a data race.
    idle_.wait(lock, [this] { return !writing_; });
    listener_ = std::move(listener);
}

void BackgroundWriter::put(Write write) {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (policy_ == Policy::LatestOnly)
            queue_.clear();
        queue_.push_back(std::move(write));
        // Counted because the queue's size can't show a replacement: under LatestOnly it is 1
        // before and after.
        ++handedOver_;
    }
    wake_.notify_one();
}

void BackgroundWriter::waitUntilWritten() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return drained(); });
}

bool BackgroundWriter::waitUntilWritten(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, bound, [this] { return drained(); });
}

std::size_t BackgroundWriter::waiting() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return queue_.size();
}

bool BackgroundWriter::failing() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return failing_;
}

bool BackgroundWriter::upToDate() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return queue_.empty() && !writing_ && !failing_;
}

bool BackgroundWriter::dropWaiting(std::chrono::milliseconds bound,
                                   const std::function<void()>& whileIdle) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With EveryWrite the write that runs is still first in line: it leaves when it is done.
    const bool firstRuns = writing_ && policy_ == Policy::EveryWrite;
    // With three queued and the first running, one stays, because runWrites pops the front itself
    // after a success.
    queue_.erase(queue_.begin() + (firstRuns ? 1 : 0), queue_.end());
    if (!idle_.wait_for(lock, bound, [this] { return !writing_; }))
        return false;
    // Removes a write that failed during the wait and any handed over meanwhile. whileIdle then
    // runs with the mutex held, so calling back into this object from it would deadlock.
    queue_.clear();
    // Still under the lock, so no write can start meanwhile.
    if (whileIdle)
        whileIdle();
    return true;
}

bool BackgroundWriter::heldByFailure() const {
    return failing_ && !queue_.empty() && handedOver_ == seen_;
}

bool BackgroundWriter::drained() const {
    // After the thread's end nothing is written any more.
    return ended_ || (!writing_ && (queue_.empty() || heldByFailure()));
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    runWrites(lock);
    ended_ = true;
    idle_.notify_all();
}

void BackgroundWriter::runWrites(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (heldByFailure() && !stopping_) {
            // Tried again after a pause, or at once when a new write has come since the last try
            // started.
            const std::size_t seen = seen_;
            wake_.wait_for(lock, retryPause_,
                           [this, seen] { return stopping_ || handedOver_ != seen; });
        } else {
            wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        }
        // dropWaiting may have emptied the queue during the retry pause.
        if (queue_.empty()) {
            if (stopping_)
                return;
            continue;
        }
        Write write;
        if (policy_ == Policy::EveryWrite) {
            // Copied, not taken: the write leaves the line only once it is done.
            write = queue_.front();
        } else {
            write = std::move(queue_.front());
            queue_.pop_front();
        }
        // Taken before unlocking: a put during the try makes handedOver_ 4 against seen_ 3, so a
        // failure is retried without the pause.
        seen_ = handedOver_;
        writing_ = true;
        lock.unlock();
        const bool written = write();
        lock.lock();
        // Compared with the previous outcome, so failing_ is updated only afterwards. Under
        // EveryWrite, results true, false, false, true reach the listener as one false and one
        // true.
        const bool news = policy_ == Policy::LatestOnly || written == failing_;
        if (news && listener_) {
            lock.unlock();
            listener_(written);
            lock.lock();
        }
        failing_ = !written;
        if (written && policy_ == Policy::EveryWrite)
            queue_.pop_front();
        // The newest stays to be tried again, unless a newer one came meanwhile.
        if (!written && policy_ == Policy::LatestOnly && queue_.empty())
            queue_.push_back(std::move(write));
        writing_ = false;
        idle_.notify_all();
        // When stopping, a failed try ends the thread with writes still queued, unless another
        // came during that try.
        if (stopping_ && (queue_.empty() || heldByFailure()))
            return;
    }
}
