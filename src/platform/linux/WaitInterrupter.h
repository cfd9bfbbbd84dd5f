#pragma once

#include <atomic>

#include <pthread.h>

// Wakes a thread out of a blocking system call. Closing a port's descriptor does not end a
// modem-status wait in progress; a signal whose handler is installed without SA_RESTART makes
// the call return EINTR instead.
class WaitInterrupter {
public:
    WaitInterrupter();

    // The waiting thread brackets its blocking call with enter and leave. enter is false when
    // an interrupt is already due; the call must then not be made.
    bool enter();
    void leave();
    bool interrupted() const { return interrupted_.load(); }

    // From any thread. Stays in force until reset; signals the thread inside enter/leave again
    // and again until it has left, as a signal may land just before the call begins.
    void interrupt();
    void reset() { interrupted_.store(false); }

    static int signalNumber();

private:
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> inside_{false};
    std::atomic<pthread_t> waiter_{};
};
