#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ProtocolContent;
class RaceControl;

// The protocol and the race clock as the results pages show them, taken on the UI thread after a
// command. Times that run on hold their start ticks: the server turns them into milliseconds at
// the moment it sends, so a browser that counts on from there shows what the window shows.
struct LiveSnapshot {
    // Status: "n. a.", "aufg." or "disq." stands in place of the time.
    enum class State { Waiting, Running, Finished, Status };
    struct Row {
        std::string place;
        std::string number;
        std::string time;
        std::string split;
        State state = State::Waiting;
        // Finished: the time in ms (none where a loaded file's row holds none). Running: the start
        // tick.
        std::optional<std::int32_t> value;
        // Who he is and where he stands in his category.
        struct Rider {
            // From the participant list; empty for a number it does not know (or without one).
            std::string name;
            std::string club;
            std::string category;
            // His place within his category (riders without one rank together); 0 without a
            // time.
            int categoryPlace = 0;
            // The status's text as the protocol shows it ("n. a.", "aufg.", "disq."); empty for
            // none.
            std::string status;
            // His time minus that of his category's leader, and minus that of the overall
            // leader; none without a time.
            std::optional<std::int32_t> gapMs;
            std::optional<std::int32_t> overallGapMs;
            bool operator==(const Rider&) const = default;
        };
        Rider rider;
        // His planned start ("10:00:30"; empty without one) and, where a start gate saw him
        // leave under "nach Plan", his departure against it.
        std::string planned;
        struct Departure {
            std::int32_t offsetMs = 0;
            bool early = false;
            bool operator==(const Departure&) const = default;
        };
        std::optional<Departure> departure;
        bool operator==(const Row&) const = default;
    };
    struct Finish {
        std::string number;
        std::string time;
        // His row as it stands (place, name, category place); none when no row holds this finish
        // any more (a correction changed it).
        std::optional<Row> row;
        bool operator==(const Finish&) const = default;
    };

    std::vector<Row> rows;
    bool clockRunning = false;
    std::int32_t raceStartTick = 0;
    // Where the race clock stopped (END): its reading and the competitors still on the course
    // stand at this tick. None before a race (and for a loaded protocol's rows).
    std::optional<std::int32_t> clockStoppedTick;
    int accuracy = 2;
    std::optional<Finish> last;
    // The finish times no competitor has been given yet, oldest first: the race clock's reading
    // at each, as text and in ms.
    struct OpenTime {
        std::string time;
        std::int32_t ms = 0;
        bool operator==(const OpenTime&) const = default;
    };
    std::vector<OpenTime> open;
    // The participant list's categories in the order they first appear; empty without one.
    std::vector<std::string> categories;
    // What heads the pages: the event's name (empty: none) and the day's date ("dd.mm.yyyy";
    // empty when nobody gave one).
    std::string eventName;
    std::string date;

    // The start schedule: the "Startmodus" (0 "frei", 1 "nach Plan", 2 "Startfenster"), the next
    // competitors waiting for their planned starts (by planned tick), the start-gate edges in
    // nobody's window and the competitors whose window passed without a start.
    struct Upcoming {
        std::string number;
        std::string name;
        std::string planned;
        std::int32_t tick = 0;
        bool operator==(const Upcoming&) const = default;
    };
    struct Missed {
        std::string number;
        std::string name;
        bool operator==(const Missed&) const = default;
    };
    int startMode = 0;
    std::vector<Upcoming> upcoming;
    int openStarts = 0;
    std::vector<Missed> missed;
    // How many upcoming starts a snapshot carries.
    static constexpr std::size_t kUpcomingShown = 10;

    bool operator==(const LiveSnapshot&) const = default;
};

// The snapshot of the table's competitor rows (the header and rows without any text left out) and
// the race's clock, which stands where END stopped it after a race.
LiveSnapshot takeLiveSnapshot(const ProtocolContent& table, const RaceControl& race);

// The snapshot as the pages and other programs read it (UTF-8 JSON): run tells one start of the
// server from the next, seq counts the changes within it, nowMicros is the moment of sending on
// the server's clock (TickCounter::nowMicros), which the pages follow. Ticks go out on that
// clock, in ms ("serverUs" is the moment itself).
QByteArray liveSnapshotJsonAt(const LiveSnapshot& snapshot, const QString& run, std::int64_t seq,
                              std::int64_t nowMicros);
// The same at nowTick, the server's clock being the tick counter's milliseconds.
QByteArray liveSnapshotJson(const LiveSnapshot& snapshot, const QString& run, std::int64_t seq,
                            std::int32_t nowTick);
