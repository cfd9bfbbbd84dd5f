#pragma once

#include "base/PostedCalls.h"
#include "platform/linux/RealtimeKitClient.h"
#include "platform/linux/ThreadPriority.h"
#include "timing/TickAlarm.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The alarm on a thread of its own: it sleeps on a timerfd of CLOCK_BOOTTIME, the tick counter's
// clock, set to the absolute instant of the tick, and wakes for a new tick at once through an
// eventfd. A wake before the instant (none is expected) sleeps again, so the call never comes
// early. The thread asks for real-time priority as the serial port's does; the call itself runs
// on the thread that made the alarm (the UI thread), handed over through PostedCalls, and is
// dropped when a later wakeAt replaced its tick or the alarm has ended.
class RealtimeTickAlarm final : public TickAlarm {
public:
    // kit: where the thread asks RealtimeKit when the process's limit allows no real-time
    // priority. Throws RaceTimerError when the system refuses the descriptors or the thread.
    RealtimeTickAlarm() : RealtimeTickAlarm(RealtimeKitClient()) {}
    explicit RealtimeTickAlarm(RealtimeKitClient kit);
    // Ends the thread (no call comes after it); on the making thread.
    ~RealtimeTickAlarm() override;
    RealtimeTickAlarm(const RealtimeTickAlarm&) = delete;
    RealtimeTickAlarm& operator=(const RealtimeTickAlarm&) = delete;

    // On the making thread, as every call below.
    void setHandler(std::function<void()> due) override { due_ = std::move(due); }
    void wakeAt(std::optional<std::int32_t> tick) override;

    // When the last call's tick came and when the thread woke for it (CLOCK_BOOTTIME, ns), read
    // in the handler: the thread's own lateness, without the hand-over to this thread.
    struct Wake {
        std::int64_t dueNs = 0;
        std::int64_t wokeNs = 0;
    };
    std::optional<Wake> lastWake() const { return lastWake_; }
    // What the thread's priority request brought; none before it is answered.
    std::optional<ThreadPriority> priority() const;

    // Below the serial port's thread (20): an edge's stamp never waits for the alarm.
    static constexpr int kPriority = 19;

private:
    void run();
    void arrived(std::uint64_t generation, Wake wake);

    int timerFd_ = -1;
    int wakeFd_ = -1;
    RealtimeKitClient kit_;
    std::function<void()> due_;
    std::optional<Wake> lastWake_;
    // The making thread's count of wakeAt calls: a call posted for an earlier one is stale.
    std::uint64_t generation_ = 0;

    // Handed to the thread.
    mutable std::mutex mutex_;
    struct Order {
        std::uint64_t generation = 0;
        std::optional<std::int64_t> dueNs;
        bool quit = false;
    } order_;
    std::optional<ThreadPriority> priority_;

    PostedCalls toOwner_;
    std::thread thread_; // last: started once everything above is made
};
