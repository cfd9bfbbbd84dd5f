/*
 * Turns a recovery snapshot into the bytes of the recovery file and reads the state part back. The
 * writer puts the protocol text first, then a NUL byte, then the state lines. The reader splits at
 * the last NUL, gathers most values raw in one pass over the lines, converts them afterwards and
 * parses the protocol last, to check the current row against it. The writing and parsing helpers
 * of a line kind must change together, because one line the reader does not know or cannot read
 * makes it refuse the whole file.
 */
#include "recovery/RecoveryFile.h"

#include "base/StrictInt.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <unordered_set>
#include <vector>

namespace {
constexpr std::string_view kMagic = "RaceTimerRecovery";
constexpr std::string_view kVersion = "1";

// Indexes kKeys and the reader's values array, so the order here must match the names there.
// KeyCount, 9, is the number of required lines: a key added here becomes required too, and files
// written without it are refused.
enum Key {
    BootIdKey,
    Started,
    StartTickKey,
    Clock,
    Ended,
    Start,
    Stop,
    CanSortKey,
    CurrentRowKey,
    KeyCount
};
constexpr std::array<std::string_view, KeyCount> kKeys{"BootId", "RaceStarted", "RaceStartTick",
                                                       "Clock",  "Ended",       "Start",
                                                       "Stop",   "CanSort",     "CurrentRow"};

// --- Open finish times: an optional line after the fixed ones ---------------------------------
// "OpenFinish=<tick>,<tick>,..." oldest first; written only while open times wait, so that a file
// without any is the same as before the line existed, and a file without the line reads as none.
constexpr std::string_view kOpenFinishKey = "OpenFinish";

// Joins the ticks with commas in the order ticks() gives them, for example 1200 and 1350 as
// "1200,1350". The OpenStart line is written with it too.
std::string openFinishValue(const OpenFinishTimes& open) {
    std::string v;
    for (std::int32_t tick : open.ticks()) {
        if (!v.empty())
            v.push_back(',');
        v += intToStr(tick);
    }
    return v;
}

// Takes one tick per round, up to the next comma. An empty value gives an empty list here, which
// parseRecoveryFile then refuses; "1200," is refused at once because nothing follows the comma.
std::optional<OpenFinishTimes> parseOpenFinish(std::string_view v) {
    OpenFinishTimes open;
    while (!v.empty()) {
        const std::size_t comma = v.find(',');
        const auto tick = tryStrToInt(v.substr(0, comma));
        if (!tick)
            return std::nullopt;
        open.add(*tick);
        if (comma == std::string_view::npos)
            break;
        v.remove_prefix(comma + 1);
        if (v.empty())
            return std::nullopt;
    }
    return open;
}

// --- Participants: one optional line per rider after the fixed ones ------------------------------
// "Participant=<number>;<name>;<club>;<category>;<planned start>", in the list's order.
constexpr std::string_view kParticipantKey = "Participant";

// Escapes what would break the format: ';' parts fields, '%' begins an escape, CR and LF end a
// line, and a raw NUL would move the place where the reader splits the file. "A;B" becomes
// "A%3BB". An '=' may stay, since the reader splits a line at its first one.
void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        // As unsigned values the bytes of UTF-8 letters, from 0x80 up, pass unchanged. Where char
        // is signed they would be negative, count as below 0x20 and index kHex out of range.
        const auto b = static_cast<unsigned char>(c);
        if (c == '%' || c == ';' || b < 0x20 || b == 0x7F) {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
}

// The fields joined by ';', each escaped; escapedFields reads them back.
std::string escapedValue(const std::vector<std::string>& fields) {
    // An empty list and a list of one empty text both give an empty value, which escapedFields
    // reads as one empty field, so a caller has to keep an empty list out.
    std::string v;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            v.push_back(';');
        appendEscaped(v, fields[i]);
    }
    return v;
}

// parseParticipant fills the rider by position, so the order of the fields must be the same in
// both.
std::string participantValue(const Participant& p) {
    return escapedValue({p.number, p.name, p.club, p.category, p.plannedStart});
}

// Only the capitals that appendEscaped writes are accepted, so "%3b" is refused.
std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// Undoes appendEscaped: in "%3B" the digits 3 and 11 give 3 * 16 + 11 = 59, the code of ';'.
std::optional<std::string> unescaped(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '%') {
            out.push_back(v[i]);
            continue;
        }
        // A '%' needs two more characters. i is below the size here, so the difference cannot
        // wrap, and the reads at i + 1 and i + 2 stay inside the text.
        if (v.size() - i < 3)
            return std::nullopt;
        const auto hi = hexDigit(v[i + 1]);
        const auto lo = hexDigit(v[i + 2]);
        if (!hi || !lo)
            return std::nullopt;
        out.push_back(static_cast<char>(*hi * 16 + *lo));
        i += 2;
    }
    return out;
}

// The ';'-separated fields of a value, each unescaped; none when one is garbled.
std::optional<std::vector<std::string>> escapedFields(std::string_view v) {
    // The value is split before it is unescaped, so an escaped ';' stays inside its field. An
    // empty value gives one empty field and "7;" gives two, the second empty; the callers judge
    // the count and the empty ones.
    std::vector<std::string> fields;
    while (true) {
        const std::size_t semicolon = v.find(';');
        std::optional<std::string> field = unescaped(v.substr(0, semicolon));
        if (!field)
            return std::nullopt;
        fields.push_back(std::move(*field));
        if (semicolon == std::string_view::npos)
            return fields;
        v.remove_prefix(semicolon + 1);
    }
}

// Exactly five fields are needed. Only the number must have text, as parseRecoveryFile tells the
// riders apart by it; the other four may be empty.
std::optional<Participant> parseParticipant(std::string_view v) {
    std::optional<std::vector<std::string>> fields = escapedFields(v);
    if (!fields || fields->size() != 5 || (*fields)[0].empty())
        return std::nullopt;
    std::vector<std::string>& f = *fields;
    return Participant{std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3]),
                       std::move(f[4])};
}

// --- Start schedule: optional lines after the participants ----------------------------------
constexpr std::string_view kStartOrderKey = "StartOrder";
constexpr std::string_view kScheduleClockKey = "ScheduleClock";
constexpr std::string_view kDepartureKey = "Departure";
constexpr std::string_view kOpenStartKey = "OpenStart";
constexpr std::string_view kMissedStartKey = "MissedStart";
constexpr std::string_view kDismissedStartKey = "DismissedStart";
constexpr std::string_view kHeldBackKey = "HeldBack";

// from_chars takes a minus sign but no blanks or plus sign, and stops at the first character that
// does not fit, so at != end refuses "12x". A number beyond 64 bits is reported in ec.
std::optional<std::int64_t> strictInt64(std::string_view v) {
    std::int64_t value = 0;
    const char* end = v.data() + v.size();
    const auto [at, ec] = std::from_chars(v.data(), end, value);
    if (v.empty() || ec != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// Needs no escaping: an ISO date and decimal numbers hold neither ';' nor '%'.
std::string scheduleClockValue(const ScheduleClock& clock) {
    return clock.day.toString(Qt::ISODate).toStdString() + ";" + std::to_string(clock.wallMs) +
           ";" + intToStr(clock.tick);
}

// Ten characters is the length of yyyy-mm-dd; isValid then refuses a day the calendar lacks, such
// as 2023-02-30.
std::optional<ScheduleClock> parseScheduleClock(std::string_view v) {
    const auto fields = escapedFields(v);
    if (!fields || fields->size() != 3 || (*fields)[0].size() != 10)
        return std::nullopt;
    const QDate day = QDate::fromString(QString::fromStdString((*fields)[0]), Qt::ISODate);
    const auto wallMs = strictInt64((*fields)[1]);
    const auto tick = tryStrToInt((*fields)[2]);
    if (!day.isValid() || !wallMs || !tick)
        return std::nullopt;
    return ScheduleClock{day, *wallMs, *tick};
}

std::string departureValue(const Departure& d) {
    return escapedValue({d.number, intToStr(d.tick), intToStr(d.offsetMs)});
}

std::optional<Departure> parseDeparture(std::string_view v) {
    const auto fields = escapedFields(v);
    if (!fields || fields->size() != 3 || (*fields)[0].empty())
        return std::nullopt;
    const auto tick = tryStrToInt((*fields)[1]);
    const auto offset = tryStrToInt((*fields)[2]);
    if (!tick || !offset)
        return std::nullopt;
    return Departure{(*fields)[0], *tick, *offset};
}

// The key is written as it is and must hold no '='; the value must already be free of line ends.
// The reader relies on both.
void appendLine(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.push_back('=');
    out.append(value);
    out += "\r\n";
}

const char* flag(bool on) {
    return on ? "1" : "0";
}

// Anything but the two texts flag writes is refused, so a damaged flag is not taken for false.
std::optional<bool> parseFlag(std::string_view v) {
    if (v == "1")
        return true;
    if (v == "0")
        return false;
    return std::nullopt;
}

// Only what the writer puts there: a boot id is letters, digits and dashes.
bool plainId(std::string_view v) {
    // An empty id passes, as that is how an unknown boot is written. 64 characters pass too, 65 do
    // not.
    for (char c : v) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok)
            return false;
    }
    return v.size() <= 64;
}
} // namespace

// The state is moved in rather than copied, and it holds its participant list by a shared pointer,
// so a snapshot does not copy the riders.
RecoverySnapshot takeRecoverySnapshot(const ProtocolContent& table,
                                      const ProtocolFileSettings& settings, RecoveryState state) {
    return RecoverySnapshot{table, settings, std::move(state)};
}

std::string recoveryFileBytes(const RecoverySnapshot& snapshot) {
    const RecoveryState& s = snapshot.state;
    std::string out = protocolFileText(snapshot.table, snapshot.settings);
    // No raw NUL may follow this one, or rfind in parseRecoveryFile would split the file in the
    // wrong place.
    out.push_back('\0');
    appendLine(out, kMagic, kVersion);
    // A boot id this reader would refuse is written as unknown instead.
    appendLine(out, kKeys[BootIdKey], plainId(s.bootId) ? s.bootId : std::string());
    appendLine(out, kKeys[Started], flag(s.race.started));
    appendLine(out, kKeys[StartTickKey], intToStr(s.race.raceStartTick));
    appendLine(out, kKeys[Clock], flag(s.race.clockRunning));
    appendLine(out, kKeys[Ended], flag(s.race.ended));
    appendLine(out, kKeys[Start], flag(s.race.startEnabled));
    appendLine(out, kKeys[Stop], flag(s.race.stopEnabled));
    appendLine(out, kKeys[CanSortKey], flag(s.canSort));
    appendLine(out, kKeys[CurrentRowKey], intToStr(s.currentRow));
    // The reader refuses this line with an empty value, so an empty list must leave it out. The
    // same goes for StartOrder and OpenStart below.
    if (!s.openFinish.empty())
        appendLine(out, kOpenFinishKey, openFinishValue(s.openFinish));
    for (const Participant& rider : s.participants.riders().riders())
        appendLine(out, kParticipantKey, participantValue(rider));
    if (!s.startOrder.empty())
        appendLine(out, kStartOrderKey, escapedValue(s.startOrder));
    if (s.schedule.clock)
        appendLine(out, kScheduleClockKey, scheduleClockValue(*s.schedule.clock));
    for (const Departure& departure : s.schedule.departures)
        appendLine(out, kDepartureKey, departureValue(departure));
    if (!s.schedule.openStarts.empty())
        appendLine(out, kOpenStartKey, openFinishValue(s.schedule.openStarts));
    // Pointers, so that the lists are not copied. Each number gets a line of its own: 7 and 12
    // missed give MissedStart=7 and MissedStart=12.
    const std::array<std::pair<std::string_view, const std::vector<std::string>*>, 3> lists{{
        {kMissedStartKey, &s.schedule.missedStarts},
        {kDismissedStartKey, &s.schedule.dismissedStarts},
        {kHeldBackKey, &s.schedule.heldBack},
    }};
    for (const auto& [key, numbers] : lists) {
        for (const std::string& number : *numbers)
            appendLine(out, key, escapedValue({number}));
    }
    return out;
}

std::optional<RecoveryState> parseRecoveryFile(std::string_view bytes) {
    const std::size_t nul = bytes.rfind('\0');
    if (nul == std::string_view::npos)
        return std::nullopt;
    const std::vector<std::string_view> lines = splitLines(bytes.substr(nul + 1));
    // The heading line and the nine fixed ones make ten at least.
    if (lines.size() < KeyCount + 1)
        return std::nullopt;
    // Only this exact version is read, so raising kVersion makes this reader refuse the files
    // already on disk.
    if (lines[0] != std::string(kMagic) + "=" + std::string(kVersion))
        return std::nullopt;

    // The views point into bytes and hold for the length of the call. The optional tells a line
    // with an empty value, such as BootId for an unknown boot, from a line that is not there.
    std::array<std::optional<std::string_view>, KeyCount> values;
    std::optional<std::string_view> openFinish;
    std::vector<Participant> riders;
    std::unordered_set<std::string> numbers;
    std::optional<std::vector<std::string>> startOrder;
    std::optional<std::string_view> scheduleClock;
    std::optional<std::string_view> openStarts;
    ScheduleRecoveryState schedule;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, eq);
        if (key == kOpenFinishKey) {
            if (openFinish)
                return std::nullopt;
            openFinish = line.substr(eq + 1);
            continue;
        }
        if (key == kParticipantKey) {
            std::optional<Participant> rider = parseParticipant(line.substr(eq + 1));
            // The list the reader gave has each number once.
            if (!rider || !numbers.insert(rider->number).second)
                return std::nullopt;
            riders.push_back(std::move(*rider));
            continue;
        }
        const std::string_view value = line.substr(eq + 1);
        if (key == kStartOrderKey) {
            // Written only with a number in it, each number a non-empty one.
            if (startOrder || value.empty())
                return std::nullopt;
            startOrder = escapedFields(value);
            if (!startOrder || std::any_of(startOrder->begin(), startOrder->end(),
                                           [](const std::string& n) { return n.empty(); }))
                return std::nullopt;
            continue;
        }
        // Each of the two may come once. They are only stored here and parsed after the loop.
        if (key == kScheduleClockKey || key == kOpenStartKey) {
            std::optional<std::string_view>& once =
                key == kScheduleClockKey ? scheduleClock : openStarts;
            if (once)
                return std::nullopt;
            once = value;
            continue;
        }
        // Lines of this kind may repeat and are kept in the file's order, as are the three number
        // lists below.
        if (key == kDepartureKey) {
            std::optional<Departure> departure = parseDeparture(value);
            if (!departure)
                return std::nullopt;
            schedule.departures.push_back(std::move(*departure));
            continue;
        }
        if (key == kMissedStartKey || key == kDismissedStartKey || key == kHeldBackKey) {
            std::optional<std::string> number = unescaped(value);
            if (!number || number->empty())
                return std::nullopt;
            // Inside this block numbers is the chosen schedule list, not the set of rider numbers
            // declared before the loop.
            std::vector<std::string>& numbers = key == kMissedStartKey ? schedule.missedStarts
                                                : key == kDismissedStartKey
                                                    ? schedule.dismissedStarts
                                                    : schedule.heldBack;
            numbers.push_back(std::move(*number));
            continue;
        }
        // What is left must be a fixed key. k at KeyCount means an unknown one and is tested
        // first, so that values is not read past its end; a filled slot means the line came twice.
        std::size_t k = 0;
        while (k < KeyCount && kKeys[k] != key)
            ++k;
        if (k == KeyCount || values[k])
            return std::nullopt;
        values[k] = line.substr(eq + 1);
    }
    for (const auto& value : values)
        if (!value)
            return std::nullopt;

    RecoveryState s;
    if (!plainId(*values[BootIdKey]))
        return std::nullopt;
    s.bootId = std::string(*values[BootIdKey]);
    const auto started = parseFlag(*values[Started]);
    const auto tick = tryStrToInt(*values[StartTickKey]);
    const auto clock = parseFlag(*values[Clock]);
    const auto ended = parseFlag(*values[Ended]);
    const auto start = parseFlag(*values[Start]);
    const auto stop = parseFlag(*values[Stop]);
    const auto canSort = parseFlag(*values[CanSortKey]);
    const auto row = tryStrToInt(*values[CurrentRowKey]);
    // These are optionals, so a flag read as false or a tick of 0 passes; only an unreadable value
    // is refused.
    if (!started || !tick || !clock || !ended || !start || !stop || !canSort || !row)
        return std::nullopt;
    // A clock runs only in a started race, and a race not started has no start tick.
    if ((*clock && !*started) || (!*started && *tick != 0))
        return std::nullopt;
    // The values go in by position, so their order must follow that of RaceRecoveryState.
    s.race = {*started, *tick, *clock, *ended, *start, *stop};
    s.canSort = *canSort;
    s.currentRow = *row;
    if (openFinish) {
        // The line is written only with a time in it.
        const std::optional<OpenFinishTimes> open = parseOpenFinish(*openFinish);
        if (!open || open->empty())
            return std::nullopt;
        s.openFinish = *open;
    }
    // Without riders the pointer stays null and riders() gives an empty list, which compares equal
    // to a loaded list with nobody in it.
    if (!riders.empty())
        s.participants.list = std::make_shared<const ParticipantList>(std::move(riders));
    if (startOrder)
        s.startOrder = std::move(*startOrder);
    if (scheduleClock) {
        schedule.clock = parseScheduleClock(*scheduleClock);
        if (!schedule.clock)
            return std::nullopt;
    }
    // OpenStart has the same form as OpenFinish and shares its parser and the refusal of an empty
    // list.
    if (openStarts) {
        const std::optional<OpenFinishTimes> open = parseOpenFinish(*openStarts);
        if (!open || open->empty())
            return std::nullopt;
        schedule.openStarts = *open;
    }
    // Moved only now, when the clock and the open starts have joined what the loop collected.
    s.schedule = std::move(schedule);

    // The protocol is parsed only as a check and for its row count, then dropped; the caller gets
    // the state alone.
    const auto protocol = parseProtocolFile(bytes.substr(0, nul));
    if (!protocol)
        return std::nullopt;
    // The test for below 1 comes first, so the cast never sees a negative number. With five rows,
    // 1 to 4 pass while 0 and 5 are refused.
    if (s.currentRow < 1 || static_cast<std::size_t>(s.currentRow) >= protocol->rows.size())
        return std::nullopt;
    return s;
}
