#pragma once

#include <QDate>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ParticipantList;

// "Startmodus": what race control does with the planned start times.
enum class StartMode {
    // "frei": starts by key, number and gate as always; planned times are only shown.
    Free = 0,
    // "nach Plan": each competitor is started by the program at his planned tick; a start gate
    // only records when he really left (a departure).
    Planned = 1,
    // "Startfenster": a start-gate edge starts the competitor whose window holds it.
    Window = 2,
};

// The stored settings of the start schedule.
struct ScheduleSettings {
    // "Erster Start": seconds since midnight, -1 = none. With "Startabstand" it gives a planned
    // time to every competitor in start order who has none of his own.
    std::int32_t firstStart = -1;
    // "Startabstand" in seconds, 0 = none.
    std::int32_t interval = 0;
    StartMode mode = StartMode::Free;
    // The start window around a planned start, in seconds each side.
    std::int32_t windowBefore = 5;
    std::int32_t windowAfter = 5;

    bool operator==(const ScheduleSettings&) const = default;
};

// A departure earlier than its planned start by more than this is a "Frühstart".
inline constexpr std::int32_t kEarlyStartToleranceMs = 200;

// A time of day: "hh:mm:ss" or "hh:mm:ss,t" ("h:mm:ss" and a '.' for the comma too, blanks
// around ignored), 00:00:00 to 23:59:59,9; the milliseconds since midnight, none when the text
// is not one.
std::optional<std::int32_t> parseTimeOfDay(std::string_view text);
// "10:15:30", with tenths "10:15:30,5" when they are not 0.
std::string formatTimeOfDay(std::int32_t msSinceMidnight);

// The countdown to a planned start msToStart ms away as the window shows it: "noch 0:25" (whole
// seconds rounded up, so it reads "noch 0:01" in the last second; "noch 1:02:05" an hour or more
// ahead), from the planned moment on the time past it, "+0:03".
std::string countdownText(std::int32_t msToStart);
// How many ms countdownText(msToStart) stays as it reads (1 to 1000).
std::int32_t countdownStepMs(std::int32_t msToStart);

// The mapping from the clock of day to the tick counter, read once when the schedule is armed:
// the wall clock and the tick counter at the same moment. A planned time of day becomes a tick
// through it and stays there, whatever the system clock does later.
struct ScheduleClock {
    // The day the race is armed on (local).
    QDate day;
    // The wall clock then, in ms since the epoch, and the tick counter then.
    std::int64_t wallMs = 0;
    std::int32_t tick = 0;

    // The tick of a planned time of day on the armed day, or on the next day when it lies more
    // than 12 hours before the moment of arming (a race across midnight).
    std::int32_t tickOf(std::int32_t msSinceMidnight) const;
    // The local time of day at a tick, as the mapping has it (ms since midnight).
    std::int32_t timeOfDayAt(std::int32_t tick) const;

    bool operator==(const ScheduleClock&) const = default;
};

// One competitor's planned start.
struct PlannedStart {
    std::string number;
    std::int32_t timeOfDayMs = 0;
    std::int32_t tick = 0;

    bool operator==(const PlannedStart&) const = default;
};

// The planned starts of the competitors in start order: his own time from the participant list's
// "Startzeit", else "Erster Start" plus his place in the start order (from 0) times
// "Startabstand"; a competitor with neither has none. Ordered by planned tick, equal ticks in
// start order.
std::vector<PlannedStart> planStarts(const std::vector<std::string>& startOrder,
                                     const ParticipantList& participants,
                                     const ScheduleSettings& settings, const ScheduleClock& clock);
