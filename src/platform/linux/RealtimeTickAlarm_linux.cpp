/*
 * Runs one thread that sleeps in poll on two descriptors, a timer and an eventfd. wakeAt leaves an
 * order under the mutex and writes to the eventfd; the thread copies the order, sets the timer
 * and, once it expires, posts arrived to the thread that made the alarm. The generation number
 * goes out with the order and comes back with the post, so arrived can tell a replaced tick from
 * the current one. The destructor takes the same path with a quit flag.
 */
#include "platform/linux/RealtimeTickAlarm.h"

#include "base/RaceTimerError.h"
#include "platform/SystemTickAlarm.h"
#include "timing/TickCounter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {
constexpr std::int64_t kNsPerMs = 1'000'000;

std::int64_t bootNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Reads errno, so the failing call's value must still be in it when this is called.
[[noreturn]] void refused(const char* step) {
    throw RaceTimerError(
        std::string("Der Wecker für die Startzeiten lässt sich nicht einrichten (") + step +
        "): " + std::strerror(errno));
}

// Sets the timer to the absolute instant ns, or stops it.
void setTimer(int fd, std::optional<std::int64_t> ns) {
    // Left all zero, it_value stops the timer; it_interval stays zero, so an order expires once
    // and does not repeat.
    itimerspec due{};
    if (ns) {
        // 0 would stop the timer: an instant long past is the first nanosecond.
        const std::int64_t at = *ns > 0 ? *ns : 1;
        // timerfd_settime takes less than one second in tv_nsec: 2'500'000'000 ns becomes 2 s and
        // 500'000'000 ns.
        due.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
        due.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
    }
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &due, nullptr);
}
} // namespace

RealtimeTickAlarm::RealtimeTickAlarm(RealtimeKitClient kit) : kit_(std::move(kit)) {
    timerFd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0)
        refused("timerfd");
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        // close may overwrite errno, which refused still has to report.
        const int e = errno;
        ::close(timerFd_);
        errno = e;
        refused("eventfd");
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        ::close(timerFd_);
        ::close(wakeFd_);
        // std::thread reports its failure by exception, so the code is put where refused looks for
        // it.
        errno = e.code().value();
        refused("thread");
    }
}

RealtimeTickAlarm::~RealtimeTickAlarm() {
    {
        const std::lock_guard lock(mutex_);
        order_.quit = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    // The thread polls both descriptors until it returns, so they are closed only after the join.
    thread_.join();
    ::close(timerFd_);
    ::close(wakeFd_);
}

void RealtimeTickAlarm::wakeAt(std::optional<std::int32_t> tick) {
    ++generation_;
    std::optional<std::int64_t> dueNs;
    if (tick) {
        // The tick is the clock's milliseconds cut to 32 bits: its full instant lies tickDiff
        // from a full reading.
        const std::int64_t nowMs = bootNs() / kNsPerMs;
        // With nowMs at 4'294'967'301 the cut tick is 5; a tick of 105 lies 100 ms ahead, which
        // makes the instant 4'294'967'401 ms.
        const std::int32_t nowTick = static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMs));
        dueNs = (nowMs + tickDiff(*tick, nowTick)) * kNsPerMs;
    }
    {
        const std::lock_guard lock(mutex_);
        // Both fields change under one lock, before the eventfd is written, so the thread wakes to
        // a whole order. Several calls before it wakes leave only the last one to be seen.
        order_.generation = generation_;
        order_.dueNs = dueNs;
    }
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

std::optional<ThreadPriority> RealtimeTickAlarm::priority() const {
    const std::lock_guard lock(mutex_);
    return priority_;
}

void RealtimeTickAlarm::run() {
    // Asked first: an order given meanwhile waits in the eventfd.
    const ThreadPriority got = raiseThreadToRealtime("racetimer-alarm", kPriority, kit_);
    {
        const std::lock_guard lock(mutex_);
        priority_ = got;
    }
    std::uint64_t generation = 0;
    std::optional<std::int64_t> dueNs;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {timerFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0)
            continue; // EINTR
        if (fds[0].revents & POLLIN) {
            // Reading sets the eventfd's counter back to zero; left unread, it would make every
            // later poll return at once.
            std::uint64_t count = 0;
            (void)!::read(wakeFd_, &count, sizeof count);
            const std::lock_guard lock(mutex_);
            if (order_.quit)
                return;
            // The timer is set anew (which clears an expiry not yet read) only for a new order.
            if (order_.generation != generation) {
                generation = order_.generation;
                dueNs = order_.dueNs;
                setTimer(timerFd_, dueNs);
            }
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t expiries = 0;
            // revents dates from before the order was taken: if the timer has just been set anew,
            // the nonblocking read finds no expiry and fails instead of holding the thread.
            if (::read(timerFd_, &expiries, sizeof expiries) != sizeof expiries || !dueNs)
                continue; // set anew above
            const std::int64_t woke = bootNs();
            if (woke < *dueNs) {
                setTimer(timerFd_, dueNs); // never early
                continue;
            }
            const Wake wake{*dueNs, woke};
            // One order brings at most one call; the thread then waits without a due instant until
            // the next order.
            dueNs.reset();
            toOwner_.post([this, generation, wake] { arrived(generation, wake); });
        }
    }
}

void RealtimeTickAlarm::arrived(std::uint64_t generation, Wake wake) {
    // A wakeAt after the thread posted this has replaced the tick.
    if (generation != generation_)
        return;
    // Stored before the call, because the handler reads it through lastWake.
    lastWake_ = wake;
    if (due_)
        due_();
}

// A refusal is printed to stderr and comes back as null, so the caller must be ready to have no
// alarm.
std::unique_ptr<TickAlarm> makeSystemTickAlarm() {
    try {
        return std::make_unique<RealtimeTickAlarm>();
    } catch (const RaceTimerError& e) {
        std::fprintf(stderr, "racetimer: %s\n", e.what());
        return nullptr;
    }
}
