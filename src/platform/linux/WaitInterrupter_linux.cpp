#include "platform/linux/WaitInterrupter.h"

#include <mutex>

#include <signal.h>
#include <time.h>

namespace {
void wakeOnly(int) {}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = wakeOnly;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no SA_RESTART: the interrupted call returns EINTR
        sigaction(WaitInterrupter::signalNumber(), &sa, nullptr);
    });
}
} // namespace

int WaitInterrupter::signalNumber() {
    return SIGRTMIN + 2;
}

WaitInterrupter::WaitInterrupter() {
    installHandler();
}

bool WaitInterrupter::enter() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber());
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    waiter_.store(pthread_self());
    // Paired with interrupt: each side stores its flag before reading the other's, so either
    // this thread sees the interrupt or interrupt sees this thread inside.
    inside_.store(true);
    if (interrupted_.load()) {
        inside_.store(false);
        return false;
    }
    return true;
}

void WaitInterrupter::leave() {
    inside_.store(false);
}

void WaitInterrupter::interrupt() {
    interrupted_.store(true);
    while (inside_.load()) {
        pthread_kill(waiter_.load(), signalNumber());
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
}
