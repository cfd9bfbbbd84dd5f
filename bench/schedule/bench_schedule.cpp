// The starts by plan ("nach Plan"): race control on a running Qt event loop with the system tick
// counter, woken by the real-time alarm (its own thread at real-time priority where the system
// allows, the call handed to the UI thread) and, in the same run as the baseline, by the UI
// thread's own timer (TimerTickAlarm). Two races side by side, each RIDERS riders INTERVAL s
// apart, the baseline's starts half an interval after the others'. For each START by plan, how
// late after its planned tick (CLOCK_BOOTTIME, the tick counter's clock, in µs):
//   woke      the alarm's thread woke (the baseline: its timer's call on the UI thread);
//   recorded  race control journalled the START on the UI thread.
// A START before its planned instant counts as early.
//
//   bench_schedule [RIDERS [INTERVAL]]        (100 riders, 2 s apart unless given)
//
// Prints one line per alarm, the real-time one with its thread's priority and who granted it.
// Exit status 1 when a START came early or one is missing. bench/schedule/run.sh runs it idle
// and beside a load.
#include "app/TimerTickAlarm.h"
#include "base/StrictInt.h"
#include "journal/JournalEntry.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/RealtimeTickAlarm.h"
#include "support/FakeStartNumberBox.h"
#include "support/FakeWallClock.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartNumberEntry.h"
#include "timing/StartSchedule.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <time.h>

namespace {
std::int64_t bootNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The instant of a tick near now, in ns: the tick is the clock's milliseconds cut to 32 bits.
std::int64_t instantOf(std::int32_t tick) {
    const std::int64_t nowMs = bootNs() / 1'000'000;
    const auto nowTick = static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMs));
    return (nowMs + tickDiff(tick, nowTick)) * 1'000'000;
}

// Passes everything on and stamps the moment the alarm's call reaches race control.
class StampedAlarm final : public TickAlarm {
public:
    explicit StampedAlarm(TickAlarm& inner) : inner_(inner) {}
    void setHandler(std::function<void()> due) override {
        inner_.setHandler([this, due = std::move(due)] {
            calledNs = bootNs();
            due();
        });
    }
    void wakeAt(std::optional<std::int32_t> tick) override { inner_.wakeAt(tick); }
    std::int64_t calledNs = 0;

private:
    TickAlarm& inner_;
};

struct Figures {
    std::vector<std::int64_t> woke;     // µs late
    std::vector<std::int64_t> recorded; // µs late
    int early = 0;
};

std::int64_t percentile(std::vector<std::int64_t> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

std::string summary(const std::vector<std::int64_t>& v) {
    char line[128];
    std::snprintf(line, sizeof line, "p50 %lld, p99 %lld, max %lld us",
                  static_cast<long long>(percentile(v, 0.50)),
                  static_cast<long long>(percentile(v, 0.99)),
                  static_cast<long long>(v.empty() ? 0 : *std::max_element(v.begin(), v.end())));
    return line;
}

// One race by plan: the protocol, race control over the system tick counter, its start list,
// a wall clock that stands lead ms before the first planned start.
struct PlannedRace {
    PlannedRace(TickAlarm& alarm, int riders, int interval, int leadMs,
                std::function<std::optional<std::int64_t>()> threadWoke)
        : stamped(alarm), woke(std::move(threadWoke)) {
        race.initialize();
        table.setupTable();
        QObject::connect(&race, &RaceControl::journalEntry, &race,
                         [this](const JournalEntry& e) { recorded(e); });
        race.setAlarm(&stamped);
        race.setWallClock(&wall);
        const QTime clock(9, 0, 0);
        wall.set(QDateTime(QDate(2027, 1, 5), clock.addMSecs(-leadMs)));
        race.setScheduleSettings(
            {clock.msecsSinceStartOfDay() / 1000, interval, StartMode::Planned, 0, 0});
        std::vector<std::string> numbers;
        for (int i = 1; i <= riders; ++i)
            numbers.push_back(std::to_string(i));
        entry.loadStartList(numbers);
        expected = riders;
    }

    void recorded(const JournalEntry& e) {
        if (e.event != JournalEvent::Start)
            return;
        const std::int64_t now = bootNs();
        const std::int64_t due = instantOf(e.tick);
        ++started;
        if (now < due)
            ++figures.early;
        figures.recorded.push_back((now - due) / 1000);
        const std::optional<std::int64_t> thread = woke();
        figures.woke.push_back(((thread ? *thread : stamped.calledNs) - due) / 1000);
    }

    ProtocolTable table;
    SystemTickCounter ticks;
    FakeYesNoQuestion question;
    FakeStartNumberBox box;
    RaceControl race{table, ticks, box, question};
    StartNumberEntry entry{table, race, box};
    FakeWallClock wall{QDateTime()};
    StampedAlarm stamped;
    std::function<std::optional<std::int64_t>()> woke;
    Figures figures;
    int started = 0;
    int expected = 0;
};

void print(const char* name, const PlannedRace& r) {
    std::printf("%s: %d of %d starts by plan, %d early; woke %s; START recorded %s\n", name,
                r.started, r.expected, r.figures.early, summary(r.figures.woke).c_str(),
                summary(r.figures.recorded).c_str());
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto arg = [&](int i, int fallback) {
        return argc > i ? tryStrToInt(argv[i]).value_or(fallback) : fallback;
    };
    const int riders = std::max(1, arg(1, 100));
    const int interval = std::max(1, arg(2, 2));

    SystemTickCounter ticks;
    RealtimeTickAlarm realtime;
    TimerTickAlarm timer(ticks);
    // The first start 3 s ahead (time for the thread's priority request); the baseline's half an
    // interval after each.
    PlannedRace onThread(realtime, riders, interval, 3000, [&realtime]() {
        const auto w = realtime.lastWake();
        return w ? std::optional(w->wokeNs) : std::nullopt;
    });
    PlannedRace onTimer(timer, riders, interval, 3000 + interval * 500,
                        [] { return std::optional<std::int64_t>(); });

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (onThread.started >= riders && onTimer.started >= riders)
            app.quit();
    });
    watch.start(100);
    // A guard against a START that never comes.
    QTimer::singleShot((4 + riders * interval + interval) * 1000 + 5000, &app, [&] { app.quit(); });
    QCoreApplication::exec();

    const std::optional<ThreadPriority> priority = realtime.priority();
    const std::string name = "real-time alarm [" +
                             (priority ? describePriority(*priority) : std::string("unanswered")) +
                             "]";
    print(name.c_str(), onThread);
    print("UI-thread timer (baseline)", onTimer);
    const std::int64_t p99 = percentile(onThread.figures.recorded, 0.99);
    const std::int64_t base = percentile(onTimer.figures.recorded, 0.99);
    std::printf("START recorded p99 baseline / real-time alarm: %.2f\n",
                p99 > 0 ? static_cast<double>(base) / static_cast<double>(p99) : 0.0);
    const bool ok = onThread.started == riders && onTimer.started == riders &&
                    onThread.figures.early == 0 && onTimer.figures.early == 0;
    return ok ? 0 : 1;
}
