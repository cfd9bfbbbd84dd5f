#include "platform/linux/ThreadPriority.h"

#include "platform/linux/RealtimeKitClient.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

std::string describePriority(const ThreadPriority& p) {
    const bool byKit = p.grantedBy == ThreadPriority::Grant::RealtimeKit;
    if (p.realtime)
        return (byKit ? "SCHED_RR " : "SCHED_FIFO ") + std::to_string(p.priority) +
               (byKit ? " (RealtimeKit)" : "");
    if (p.refused)
        return "normal priority (" + p.refused.message() + ")";
    return "normal priority";
}

ThreadPriority raiseThreadToRealtime(const char* name, int wanted, const RealtimeKitClient& kit) {
    ::pthread_setname_np(::pthread_self(), name);
    if (const char* v = std::getenv("RACETIMER_REALTIME"); v && std::string_view(v) == "0")
        return {};
    // Without privileges the limit RLIMIT_RTPRIO says how high a thread may go; a package
    // grants it to the group dialout, whose members may open the ports anyway.
    int priority = wanted;
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur > 0 && static_cast<int>(limit.rlim_cur) < priority)
        priority = static_cast<int>(limit.rlim_cur);
    sched_param param{};
    param.sched_priority = priority;
    const int e = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    if (e == 0)
        return {true, priority, {}};
    const std::error_code limitRefused{e, std::generic_category()};
    if (e != EPERM)
        return {false, 0, limitRefused};
    // Desktop installs set no limit but run RealtimeKit, which grants ordinary users SCHED_RR.
    const RealtimeKitClient::Answer answer = kit.makeThreadRealtime(::gettid(), wanted);
    if (answer.granted)
        return {true, answer.priority, {}, ThreadPriority::Grant::RealtimeKit};
    // Without the service the limit is what refused, and what the operator can change.
    if (answer.refused == std::errc::no_such_file_or_directory)
        return {false, 0, limitRefused};
    return {false, 0, answer.refused};
}
