/*
 * Turns times of day into ticks and back, plans the starts of a start order and words the
 * countdown to a start. planStarts takes a competitor's own time, or generates one from the
 * settings, and maps it through ScheduleClock::tickOf to the tick counter, where the result is
 * sorted. parseTimeOfDay and formatTimeOfDay deal in milliseconds since midnight. Ticks are 32-bit
 * readings that wrap, so they are compared by their distance from a common reading and not by
 * value.
 */
#include "timing/StartSchedule.h"

#include "timing/Participants.h"
#include "timing/TickCounter.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cstdio>

namespace {
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// Digits only, at most max of them; none when there are none.
std::optional<int> digits(std::string_view& text, std::size_t min, std::size_t max) {
    std::size_t n = 0;
    int value = 0;
    while (n < text.size() && n < max && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + (text[n] - '0');
        ++n;
    }
    // On too few digits text is left as it was, since the prefix goes only after this check.
    if (n < min)
        return std::nullopt;
    text.remove_prefix(n);
    return value;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}
} // namespace

std::optional<std::int32_t> parseTimeOfDay(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    const auto h = digits(text, 1, 2);
    if (!h || !take(text, ':'))
        return std::nullopt;
    const auto m = digits(text, 2, 2);
    if (!m || !take(text, ':'))
        return std::nullopt;
    const auto s = digits(text, 2, 2);
    if (!s)
        return std::nullopt;
    int tenths = 0;
    if (take(text, ',') || take(text, '.')) {
        const auto t = digits(text, 1, 1);
        if (!t)
            return std::nullopt;
        tenths = *t;
    }
    // Anything left over makes the text invalid: "10:15:30,55" still holds a "5" here.
    if (!text.empty() || *h > 23 || *m > 59 || *s > 59)
        return std::nullopt;
    // "10:15:30,5" gives 36930 s, so 36930000 + 500 = 36930500.
    return ((*h * 60 + *m) * 60 + *s) * 1000 + tenths * 100;
}

std::string formatTimeOfDay(std::int32_t ms) {
    // The second modulo brings negative values into the day: -1000 becomes 86399000, shown as
    // "23:59:59".
    ms = static_cast<std::int32_t>(((ms % kDayMs) + kDayMs) % kDayMs);
    const int s = ms / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    std::string shown = text;
    if (const int tenths = ms % 1000 / 100; tenths != 0)
        shown += "," + std::to_string(tenths);
    return shown;
}

std::int32_t ScheduleClock::tickOf(std::int32_t msSinceMidnight) const {
    // Through QDateTime, so that a change of summer time on the day counts.
    QDateTime planned(day, QTime::fromMSecsSinceStartOfDay(msSinceMidnight));
    // Armed at 23:30, a start at 00:10 lies 23 h 20 min back and moves to the next day; armed at
    // 10:00, one at 09:00 stays an hour in the past.
    if (planned.toMSecsSinceEpoch() < wallMs - kDayMs / 2)
        planned = QDateTime(day.addDays(1), QTime::fromMSecsSinceStartOfDay(msSinceMidnight));
    const std::int64_t ahead = planned.toMSecsSinceEpoch() - wallMs;
    // Added unsigned, because the counter may wrap between arming and the start and signed
    // overflow is undefined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) +
                                     static_cast<std::uint32_t>(ahead));
}

std::int32_t ScheduleClock::timeOfDayAt(std::int32_t at) const {
    const QDateTime then = QDateTime::fromMSecsSinceEpoch(wallMs + tickDiff(at, tick));
    return then.time().msecsSinceStartOfDay();
}

std::vector<PlannedStart> planStarts(const std::vector<std::string>& startOrder,
                                     const ParticipantList& participants,
                                     const ScheduleSettings& settings, const ScheduleClock& clock) {
    std::vector<PlannedStart> planned;
    planned.reserve(startOrder.size());
    for (std::size_t place = 0; place < startOrder.size(); ++place) {
        const std::string& number = startOrder[place];
        std::optional<std::int32_t> at;
        if (const Participant* rider = participants.find(number))
            at = parseTimeOfDay(rider->plannedStart);
        // An own time that is missing or unreadable falls back to the generated one. The place
        // counts everyone in the order, also those with their own time: from 10:00:00 at 30 s,
        // place 2 gets 10:01:00 whatever places 0 and 1 have.
        if (!at && settings.firstStart >= 0) {
            const std::int64_t generated =
                settings.firstStart * 1000LL +
                static_cast<std::int64_t>(place) * settings.interval * 1000LL;
            at = static_cast<std::int32_t>(generated % kDayMs);
        }
        if (at)
            planned.push_back({number, *at, clock.tickOf(*at)});
    }
    const std::int32_t base = clock.tick;
    // Sorted by distance from the arming tick, which keeps the order right when the counter wraps
    // between two starts; stable, so equal ticks stay in start order.
    std::stable_sort(planned.begin(), planned.end(),
                     [base](const PlannedStart& a, const PlannedStart& b) {
                         return tickDiff(a.tick, base) < tickDiff(b.tick, base);
                     });
    return planned;
}

std::string countdownText(std::int32_t msToStart) {
    // Ahead: whole seconds rounded up; past: whole seconds rounded down, so the count goes
    // "noch 0:01", "+0:00", "+0:01" at the planned moment and each second after.
    const bool ahead = msToStart > 0;
    // Widened before the sign changes, as the smallest 32-bit value has no positive counterpart.
    const std::int64_t ms = ahead ? msToStart : -static_cast<std::int64_t>(msToStart);
    const std::int64_t s = ahead ? (ms + 999) / 1000 : ms / 1000;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    return (ahead ? "noch " : "+") + std::string(text);
}

std::int32_t countdownStepMs(std::int32_t msToStart) {
    // At 24001 ms the text reads 25 s and changes after 1 ms; at 25000 ms it holds for 1000 ms.
    if (msToStart > 0)
        return (msToStart - 1) % 1000 + 1;
    const std::int64_t past = -static_cast<std::int64_t>(msToStart);
    // 1500 ms past the start "+0:01" has 500 ms left; at the start itself it is the full 1000.
    return static_cast<std::int32_t>(1000 - past % 1000);
}
