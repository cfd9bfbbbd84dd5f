#pragma once

#include <string>
#include <system_error>

#include <sys/types.h>

// Asks RealtimeKit (org.freedesktop.RealtimeKit1, on the system bus of desktop installs) to make
// one thread of this process real-time, through QtDBus. The service hands out SCHED_RR to an
// ordinary user, but only to a process whose RLIMIT_RTTIME is no higher than its RTTimeUSecMax:
// the request lowers the process's limit first, so a real-time thread of this process that runs
// longer than that without blocking is killed. The whole request takes at most kBudgetMs, also
// when the bus hangs. Needs the application object (QtDBus does); from any thread.
class RealtimeKitClient {
public:
    // busAddress: the D-Bus address of the bus the service is on; empty: the system bus.
    explicit RealtimeKitClient(std::string busAddress = {});

    struct Answer {
        bool granted = false;
        int priority = 0; // with granted
        // Why not: no_such_file_or_directory when no service answered (no bus, or nobody owns
        // the name), timed_out when the bus or the service did not answer in time,
        // permission_denied when the service or its policy refused, another when the service
        // failed otherwise.
        std::error_code refused;
    };
    // thread: a kernel thread id (gettid) of this process. wanted: the priority asked for, cut to
    // the service's MaxRealtimePriority.
    Answer makeThreadRealtime(pid_t thread, int wanted) const;

    static constexpr int kBudgetMs = 1000;
    // The RLIMIT_RTTIME set at most, in microseconds; the service may ask for less.
    static constexpr long long kRtTimeUSec = 200'000;

private:
    std::string address_;
};
