#include "platform/linux/RealtimeTickAlarm.h"
#include "platform/SystemTickAlarm.h"
#include "platform/SystemTickCounter.h"
#include "support/EventLoopGuard.h"
#include "support/ThreadNamed.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {
// What the handler saw: the tick counter's reading at each call.
struct Calls {
    explicit Calls(TickAlarm& alarm) {
        alarm.setHandler([this] { at.push_back(ticks.now()); });
    }
    SystemTickCounter ticks;
    std::vector<std::int32_t> at;
};

std::int32_t ticksFromNow(std::int32_t ms) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(SystemTickCounter().now()) +
                                     static_cast<std::uint32_t>(ms));
}

// Runs the event loop until the tick counter has passed tick by a margin, so that an alarm set
// for it would have called by then on an idle machine.
void runPast(std::int32_t tick, int marginMs = 20) {
    const SystemTickCounter ticks;
    processUntil([&] { return tickDiff(ticks.now(), tick) > marginMs; });
    QCoreApplication::processEvents();
}

// Lets the alarm's thread post a call for a tick already past while this thread runs no event:
// the call then waits in the queue.
void letThreadPost() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Whether this process may make a thread SCHED_FIFO by itself (root, or RLIMIT_RTPRIO).
bool mayBeRealtime() {
    bool may = false;
    std::thread probe([&] {
        sched_param p{};
        p.sched_priority = 1;
        may = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &p) == 0;
    });
    probe.join();
    return may;
}
} // namespace

// Each tick a few ms ahead calls once, never before the counter reads it, also when the handler
// sets the next tick itself as race control does; the thread's own wake is at or after the
// tick's instant.
TEST(RealtimeTickAlarm, CallsOnceTheTickHasComeAndNeverBefore) {
    RealtimeTickAlarm alarm;
    SystemTickCounter ticks;
    std::vector<std::int32_t> asked;
    std::vector<std::int32_t> at;
    std::vector<RealtimeTickAlarm::Wake> wakes;
    const std::vector<std::int32_t> leads{3, 1, 2, 5, 3, 0};
    const auto askNext = [&] {
        asked.push_back(ticksFromNow(leads[asked.size()]));
        alarm.wakeAt(asked.back());
    };
    alarm.setHandler([&] {
        at.push_back(ticks.now());
        wakes.push_back(*alarm.lastWake());
        if (asked.size() < leads.size())
            askNext();
    });
    askNext();
    ASSERT_TRUE(processUntil([&] { return at.size() == leads.size(); })) << at.size();
    runPast(asked.back());
    ASSERT_EQ(at.size(), asked.size()) << "one call per tick";
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_GE(tickDiff(at[i], asked[i]), 0) << "call " << i << " came early";
        EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(wakes[i].dueNs / 1000000)),
                  asked[i]);
        EXPECT_EQ(wakes[i].dueNs % 1000000, 0);
        EXPECT_GE(wakes[i].wokeNs, wakes[i].dueNs) << "the thread woke early for call " << i;
    }
}

// A new tick replaces the one before, none cancels, and a call the thread had already posted
// for a tick replaced since is dropped.
TEST(RealtimeTickAlarm, ANewTickReplacesTheOldAndNoneCancels) {
    struct Case {
        const char* name;
        std::int32_t firstLead; // ms from now; <= 0: already past, posted before the change
        std::optional<std::int32_t> nextLead;
    };
    const Case cases[] = {
        {"later tick replaces a sooner one", 3, 15},
        {"sooner tick replaces a later one", 200, 3},
        {"none cancels a tick to come", 5, std::nullopt},
        {"none drops the call already posted", -5, std::nullopt},
        {"a later tick drops the call already posted", -5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealtimeTickAlarm alarm;
        Calls calls(alarm);
        const std::int32_t first = ticksFromNow(c.firstLead);
        alarm.wakeAt(first);
        if (c.firstLead <= 0)
            letThreadPost();
        const std::optional<std::int32_t> next =
            c.nextLead ? std::optional(ticksFromNow(*c.nextLead)) : std::nullopt;
        alarm.wakeAt(next);
        if (next) {
            ASSERT_TRUE(processUntil([&] { return !calls.at.empty(); }));
            EXPECT_GE(tickDiff(calls.at.front(), *next), 0) << "called for the replaced tick";
        }
        const std::int32_t last = next ? *next : c.firstLead > 0 ? first : ticksFromNow(0);
        runPast(last, c.firstLead > 100 ? 250 : 20);
        EXPECT_EQ(calls.at.size(), next ? 1u : 0u);
    }
}

// A tick already past (even one far back, as after a long stop of the UI thread) calls at once,
// and the counter's wrap of 32 bits changes nothing: the instant comes from a full reading.
TEST(RealtimeTickAlarm, ATickAlreadyPastCallsAtOnce) {
    for (const std::int32_t lead : {-1, -60000, -0x3FFFFFFF}) {
        SCOPED_TRACE(lead);
        RealtimeTickAlarm alarm;
        Calls calls(alarm);
        const std::int32_t tick = ticksFromNow(lead);
        alarm.wakeAt(tick);
        ASSERT_TRUE(processUntil([&] { return !calls.at.empty(); }));
        EXPECT_GE(tickDiff(calls.at.front(), tick), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls.at.size(), 1u);
    }
}

// The alarm ends while its thread sleeps toward a tick or has posted a call: no thread is left,
// and the call posted never runs (its handler's object has ended with the alarm).
TEST(RealtimeTickAlarm, EndsWhileArmedAndDropsTheCallsPosted) {
    std::vector<std::int32_t> at;
    {
        RealtimeTickAlarm armed;
        armed.setHandler([&] { at.push_back(0); });
        armed.wakeAt(ticksFromNow(60000));
        // The thread names itself before it asks for its priority.
        ASSERT_TRUE(processUntil([&] { return armed.priority().has_value(); }));
        ASSERT_NE(threadNamed("racetimer-alarm"), 0) << "the alarm's thread runs";
    }
    {
        RealtimeTickAlarm posted;
        posted.setHandler([&] { at.push_back(1); });
        posted.wakeAt(ticksFromNow(-1));
        letThreadPost();
    }
    EXPECT_EQ(threadNamed("racetimer-alarm"), 0) << "a thread is left";
    runPast(ticksFromNow(0));
    EXPECT_TRUE(at.empty());
}

// Where this process may make a thread real-time itself, the alarm's thread runs SCHED_FIFO at
// its priority (the request without the privilege is RealtimeKit's, tested with its stand-in).
TEST(RealtimeTickAlarm, ItsThreadRunsAtRealtimePriorityWhereTheLimitAllows) {
    if (!mayBeRealtime())
        GTEST_SKIP() << "this process may not make a thread real-time (not root, no RLIMIT_RTPRIO)";
    auto alarm = makeSystemTickAlarm();
    ASSERT_NE(alarm, nullptr);
    auto& realtime = static_cast<RealtimeTickAlarm&>(*alarm);
    ASSERT_TRUE(processUntil([&] { return realtime.priority().has_value(); }));
    const ThreadPriority got = *realtime.priority();
    EXPECT_TRUE(got.realtime) << describePriority(got);
    EXPECT_EQ(got.grantedBy, ThreadPriority::Grant::Limit);
    const pid_t thread = threadNamed("racetimer-alarm");
    ASSERT_NE(thread, 0);
    EXPECT_EQ(::sched_getscheduler(thread), SCHED_FIFO);
    sched_param param{};
    ASSERT_EQ(::sched_getparam(thread, &param), 0);
    EXPECT_EQ(param.sched_priority, got.priority);
    EXPECT_LE(got.priority, RealtimeTickAlarm::kPriority);
}
