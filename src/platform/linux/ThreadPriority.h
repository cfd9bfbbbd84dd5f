#pragma once

#include "barrier/SerialLine.h"

#include <string>

class RealtimeKitClient;

// What a thread's request for real-time scheduling brought: the value the serial line's waiting
// thread reports, the same for every thread of the program that asks.
using ThreadPriority = SerialLine::WaitPriority;

// "SCHED_FIFO 20", "SCHED_RR 20 (RealtimeKit)" or "normal priority (why)", for a log line.
std::string describePriority(const ThreadPriority& priority);

// Names the calling thread (so that "ps -L -o tid,cls,rtprio,comm" shows what is in force) and
// raises it to SCHED_FIFO at wanted, or at the highest RLIMIT_RTPRIO allows; where the limit
// allows none, asks RealtimeKit for SCHED_RR on its behalf (at most RealtimeKitClient::kBudgetMs).
// Nothing is asked when the environment has RACETIMER_REALTIME=0, an escape for a machine where
// a real-time thread misbehaves.
ThreadPriority raiseThreadToRealtime(const char* name, int wanted, const RealtimeKitClient& kit);
