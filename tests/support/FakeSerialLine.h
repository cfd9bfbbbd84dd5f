#pragma once

#include "barrier/SerialLine.h"
#include "support/PrintSerialLineError.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

// A simulated serial port. The test queues wake-ups (each with the modem-status word and the
// DSR change count the event thread then reads) and failures from its own thread; the port's
// event thread takes them from waitForLineChange. Thread-safe throughout.
class FakeSerialLine : public SerialLine {
public:
    // Scripted behaviour, set before use: system error numbers, 0 for none.
    std::set<int> present; // ports the probe finds
    int openError = 0;
    int configureError = 0;
    int dtrError = 0;
    int rtsError = 0;

    // A wake-up of the event thread; readLineChanges then reports status and dsrChanges
    // (how often the driver counted DSR change since the last read).
    void pushEvent(std::uint32_t status, int dsrChanges = 1) {
        std::array<int, 4> changes{};
        changes[static_cast<std::size_t>(ModemLine::Dsr)] = dsrChanges;
        pushChanges(status, changes);
    }
    // The same with a count for every line (by ModemLine).
    void pushChanges(std::uint32_t status, std::array<int, 4> changes) {
        std::lock_guard lk(m_);
        events_.push_back({status, changes});
        cv_.notify_all();
    }
    // The lines the last wait watched.
    std::uint32_t watchedLines = 0;
    // From now on every wait fails with error, after the events already queued; 0 ends that.
    void failWait(int error) {
        std::lock_guard lk(m_);
        waitError_ = error;
        cv_.notify_all();
    }
    void failStatusRead(int error) {
        std::lock_guard lk(m_);
        statusError_ = error;
    }
    void setStatus(std::uint32_t status) {
        std::lock_guard lk(m_);
        status_ = status;
    }
    // While held, raiseWaitPriority waits (as for a system service that is slow to answer).
    void holdPriority(bool hold) {
        std::lock_guard lk(m_);
        priorityHeld_ = hold;
        cv_.notify_all();
    }

    // Blocks until pred holds over the recorded state, or the guard runs out.
    bool waitUntil(const std::function<bool(const FakeSerialLine&)>& pred,
                   std::chrono::milliseconds guard = std::chrono::seconds(5)) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, guard, [&] { return pred(*this); });
    }

    // Records. Read them under waitUntil or when no event thread runs.
    std::vector<int> probed;
    std::vector<int> opened;
    SerialLineSettings applied{0, 0, Parity::Odd, StopBits::Two, true, 0, 0};
    bool dtr = false;
    bool rts = true;
    bool isOpen = false;
    int closes = 0;
    int discards = 0;
    int waitCalls = 0;
    int eventsTaken = 0;
    int statusReads = 0;
    int priorityRequests = 0;
    WaitPriority grantedPriority{};
    bool waiting = false;
    std::size_t eventsQueued() const { return events_.size(); }

    bool probe(int port) override {
        std::lock_guard lk(m_);
        probed.push_back(port);
        return present.count(port) != 0;
    }
    SerialLineError open(int port) override {
        std::lock_guard lk(m_);
        opened.push_back(port);
        if (openError != 0)
            return failed(SerialLineError::Failed::Open, openError);
        isOpen = true;
        interrupted_ = false;
        return {};
    }
    SerialLineError configure(const SerialLineSettings& s) override {
        std::lock_guard lk(m_);
        applied = s;
        return failed(SerialLineError::Failed::Configure, configureError);
    }
    SerialLineError setDtr(bool on) override {
        std::lock_guard lk(m_);
        if (dtrError == 0)
            dtr = on;
        return failed(SerialLineError::Failed::SetDtr, dtrError);
    }
    SerialLineError setRts(bool on) override {
        std::lock_guard lk(m_);
        if (rtsError == 0)
            rts = on;
        return failed(SerialLineError::Failed::SetRts, rtsError);
    }
    void close() override {
        std::lock_guard lk(m_);
        isOpen = false;
        dtr = false;
        ++closes;
        cv_.notify_all();
    }
    SerialLineError readLineChanges(LineChanges& changes) override {
        std::lock_guard lk(m_);
        ++statusReads;
        cv_.notify_all();
        if (statusError_ != 0)
            return failed(SerialLineError::Failed::ReadLines, statusError_);
        changes.status = status_;
        changes.changes = pendingChanges_;
        pendingChanges_ = {};
        return {};
    }
    WaitPriority raiseWaitPriority() override {
        std::unique_lock lk(m_);
        ++priorityRequests;
        cv_.notify_all();
        cv_.wait(lk, [&] { return !priorityHeld_; });
        return grantedPriority;
    }
    SerialLineError readModemStatus(std::uint32_t& status) override {
        std::lock_guard lk(m_);
        ++statusReads;
        cv_.notify_all();
        if (statusError_ != 0)
            return failed(SerialLineError::Failed::ReadLines, statusError_);
        status = status_;
        return {};
    }
    WaitResult waitForLineChange(std::uint32_t lines) override {
        std::unique_lock lk(m_);
        ++waitCalls;
        watchedLines = lines;
        waiting = true;
        cv_.notify_all();
        cv_.wait(lk, [&] { return interrupted_ || !events_.empty() || waitError_ != 0; });
        waiting = false;
        cv_.notify_all();
        if (interrupted_)
            return {Wait::Interrupted, {}};
        if (!events_.empty()) {
            status_ = events_.front().status;
            for (std::size_t i = 0; i < pendingChanges_.size(); ++i)
                pendingChanges_[i] += events_.front().changes[i];
            events_.pop_front();
            ++eventsTaken;
            return {Wait::Changed, {}};
        }
        return {Wait::Failed, std::error_code(waitError_, std::generic_category())};
    }
    void interruptWait() override {
        std::lock_guard lk(m_);
        interrupted_ = true;
        cv_.notify_all();
    }
    void discardInput() override {
        std::lock_guard lk(m_);
        ++discards;
        cv_.notify_all();
    }

private:
    static SerialLineError failed(SerialLineError::Failed step, int error) {
        return error != 0 ? SerialLineError::of(step, error) : SerialLineError{};
    }

    mutable std::mutex m_;
    std::condition_variable cv_;
    struct Event {
        std::uint32_t status;
        std::array<int, 4> changes;
    };
    std::deque<Event> events_;
    std::uint32_t status_ = 0;
    std::array<int, 4> pendingChanges_{};
    int waitError_ = 0;
    int statusError_ = 0;
    bool interrupted_ = false;
    bool priorityHeld_ = false;
};
