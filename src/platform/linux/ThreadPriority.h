#pragma once

#include <string>
#include <system_error>

class RealtimeKitClient;

// What a thread's request for real-time scheduling brought.
struct ThreadPriority {
    // Who granted it: the process's own limit (RLIMIT_RTPRIO, or root) or RealtimeKit.
    enum class Grant { Limit, RealtimeKit };
    bool realtime = false;
    int priority = 0;        // the real-time priority, when realtime
    std::error_code refused; // why, when the request was made and refused
    Grant grantedBy = Grant::Limit;

    // "SCHED_FIFO 20", "SCHED_RR 20 (RealtimeKit)" or "normal priority (why)", for a log line.
    std::string describe() const;
};

// Names the calling thread (so that "ps -L -o tid,cls,rtprio,comm" shows what is in force) and
// raises it to SCHED_FIFO at wanted, or at the highest RLIMIT_RTPRIO allows; where the limit
// allows none, asks RealtimeKit for SCHED_RR on its behalf (at most RealtimeKitClient::kBudgetMs).
// Nothing is asked when the environment has RACETIMER_REALTIME=0, an escape for a machine where
// a real-time thread misbehaves.
ThreadPriority raiseThreadToRealtime(const char* name, int wanted, const RealtimeKitClient& kit);
