/*
 * Carries the settings between StoredSettings and the registry, and turns the struct's raw numbers
 * into the barrier and schedule values and back. Loading runs through a table of names and
 * setters, then the event name, then a second table, and stops at the first value it cannot read.
 * That makes the reading order part of the stored format: a new value belongs at its end, or a
 * store without it would lose everything after it. Saving uses its own lists of the same names, so
 * both sides have to change together.
 */
#include "settings/SettingsStore.h"

#include "base/RaceTimerError.h"
#include "settings/Registry.h"

#include <algorithm>
#include <array>
#include <utility>

BarrierSettings StoredSettings::barrier() const {
    return {port, polarity, startLineNumbered(startLine), startPolarity};
}

void StoredSettings::setBarrier(const BarrierSettings& barrier) {
    port = barrier.port;
    polarity = barrier.polarity;
    // Compares the lines, not their numbers, because more than one number can stand for the same
    // line.
    if (startLineNumbered(startLine) != barrier.startLine)
        startLine = startLineNumber(barrier.startLine);
    startPolarity = barrier.startPolarity;
}

ScheduleSettings StoredSettings::schedule() const {
    ScheduleSettings schedule;
    // 86399 (23:59:59) is the last valid start; 86400 or -7 gives -1. Only the returned value is
    // corrected, the member keeps the stored number.
    schedule.firstStart = firstStart >= 0 && firstStart < 24 * 60 * 60 ? firstStart : -1;
    schedule.interval = std::max(startInterval, 0);
    // Any number but 1 and 2 gives Free, so a stored 7 does too.
    schedule.mode = startMode == 1   ? StartMode::Planned
                    : startMode == 2 ? StartMode::Window
                                     : StartMode::Free;
    // A negative window becomes 0 s, not the member's default of 5 s.
    schedule.windowBefore = std::max(startWindowBefore, 0);
    schedule.windowAfter = std::max(startWindowAfter, 0);
    return schedule;
}

// Overwrites all five members, so passing the result of schedule() back in replaces odd stored
// numbers: an interval of -30 becomes 0 and is saved as 0.
void StoredSettings::setSchedule(const ScheduleSettings& schedule) {
    firstStart = schedule.firstStart;
    startInterval = schedule.interval;
    // Relies on StartMode numbering Planned as 1 and Window as 2, as schedule() reads them.
    startMode = static_cast<std::int32_t>(schedule.mode);
    startWindowBefore = schedule.windowBefore;
    startWindowAfter = schedule.windowAfter;
}

std::string registryPath(const std::string& applicationTitle) {
    return "\\Software\\" + applicationTitle;
}

FileTypeNames loadFileTypeNames(Registry& registry) {
    FileTypeNames names;
    // Each registry key is paired with the member it fills, so the loop writes straight into
    // names, which starts with the fallback texts.
    const std::array<std::pair<const char*, std::string*>, 4> lookups{{
        {"htmlfile", &names.html},
        {"txtfile", &names.text},
        {"Word.Document", &names.word},
        {"Excel.CSV", &names.csv},
    }};
    for (const auto& [keyName, name] : lookups) {
        const auto key = registry.openKey(RegistryHive::ClassesRoot, keyName, false);
        if (!key)
            continue;
        const auto text = key->readDefaultText();
        // A missing key skips only its own name, but a default value that is not text ends the
        // lookup: if that happens at "Word.Document", csv keeps its fallback as well.
        if (!text)
            break;
        *name = *text;
    }
    return names;
}

namespace {
// The one text value, stored after all the numbers.
constexpr const char* kEventName = "EventName";

using Apply = void (*)(StoredSettings&, std::int32_t);

Color asColor(std::int32_t v) {
    return static_cast<Color>(v);
}

// Stored values go in unchecked, except that the port is a byte, the window keeps its minimum
// size and a live port that no socket can have means none.
const std::array<std::pair<const char*, Apply>, 17> kReadOrder{{
    {"Port",
     [](StoredSettings& s, std::int32_t v) {
         // Keeps the low eight bits: 258 becomes 2 and -1 becomes 255.
         s.port = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xFFu);
     }},
    {"Alg", [](StoredSettings& s, std::int32_t v) { s.polarity = v; }},
    {"Left", [](StoredSettings& s, std::int32_t v) { s.left = v; }},
    {"Top", [](StoredSettings& s, std::int32_t v) { s.top = v; }},
    {"Width",
     [](StoredSettings& s, std::int32_t v) { s.width = std::max(v, StoredSettings::kMinWidth); }},
    {"Height",
     [](StoredSettings& s, std::int32_t v) { s.height = std::max(v, StoredSettings::kMinHeight); }},
    {"Sound", [](StoredSettings& s, std::int32_t v) { s.sound = v != 0; }},
    {"C1", [](StoredSettings& s, std::int32_t v) { s.backgroundColor = asColor(v); }},
    {"C2", [](StoredSettings& s, std::int32_t v) { s.raceClockColor = asColor(v); }},
    {"C3", [](StoredSettings& s, std::int32_t v) { s.leadingZeroColor = asColor(v); }},
    {"Acc", [](StoredSettings& s, std::int32_t v) { s.accuracy = v; }},
    {"C4", [](StoredSettings& s, std::int32_t v) { s.competitorClockColor = asColor(v); }},
    {"FilterInd", [](StoredSettings& s, std::int32_t v) { s.filterIndex = v; }},
    {"StartLine", [](StoredSettings& s, std::int32_t v) { s.startLine = v; }},
    {"StartPolarity", [](StoredSettings& s, std::int32_t v) { s.startPolarity = v; }},
    {"LivePort",
     [](StoredSettings& s, std::int32_t v) { s.livePort = v >= 0 && v <= 65535 ? v : 0; }},
    // "Zieleinlauf: Nummern zuordnen": only 1 turns it on.
    {"FinishAssign", [](StoredSettings& s, std::int32_t v) { s.finishAssign = v == 1; }},
}};

// After the event name.
const std::array<std::pair<const char*, Apply>, 5> kScheduleReadOrder{{
    {"FirstStart", [](StoredSettings& s, std::int32_t v) { s.firstStart = v; }},
    {"StartInterval", [](StoredSettings& s, std::int32_t v) { s.startInterval = v; }},
    {"StartMode", [](StoredSettings& s, std::int32_t v) { s.startMode = v; }},
    {"StartWindowBefore", [](StoredSettings& s, std::int32_t v) { s.startWindowBefore = v; }},
    {"StartWindowAfter", [](StoredSettings& s, std::int32_t v) { s.startWindowAfter = v; }},
}};
} // namespace

void loadSettings(Registry& registry, const std::string& registryPath, StoredSettings& settings) {
    // Opened without creating, so a first run adds no key and keeps the caller's values.
    const auto key = registry.openKey(RegistryHive::CurrentUser, registryPath, false);
    if (!key)
        return;
    // Each value is applied before the next is read, so an early stop keeps what came before.
    for (const auto& [name, apply] : kReadOrder) {
        // A store that ends with "FilterInd" has its 13 values applied; the loading then returns
        // at "StartLine" and tries neither the event name nor the schedule.
        const auto value = key->readInteger(name);
        if (!value)
            return;
        apply(settings, *value);
    }
    auto eventName = key->readText(kEventName);
    if (!eventName)
        return;
    settings.eventName = std::move(*eventName);
    for (const auto& [name, apply] : kScheduleReadOrder) {
        const auto value = key->readInteger(name);
        if (!value)
            return;
        apply(settings, *value);
    }
}

void saveSettings(Registry& registry, const std::string& registryPath,
                  const StoredSettings& settings) {
    // The first save creates the key. It closes when this function ends, also by an exception.
    const auto key = registry.openKey(RegistryHive::CurrentUser, registryPath, true);
    if (!key)
        return;
    // Left and top need a number even when unset, since a gap would end the next load there. They
    // are written as 0 and so come back as a set position.
    const auto& s = settings;
    const auto asInt = [](Color c) { return static_cast<std::int32_t>(c); };
    // Bounds and sound come first on writing, unlike the reading order.
    const std::array<std::pair<const char*, std::int32_t>, 17> values{{
        {"Left", s.left.value_or(0)},
        {"Top", s.top.value_or(0)},
        {"Width", s.width},
        {"Height", s.height},
        {"Sound", s.sound ? 1 : 0},
        {"Port", s.port},
        {"Alg", s.polarity},
        {"C1", asInt(s.backgroundColor)},
        {"C2", asInt(s.raceClockColor)},
        {"C3", asInt(s.leadingZeroColor)},
        {"Acc", s.accuracy},
        {"C4", asInt(s.competitorClockColor)},
        {"FilterInd", s.filterIndex},
        {"StartLine", s.startLine},
        {"StartPolarity", s.startPolarity},
        {"LivePort", s.livePort},
        {"FinishAssign", s.finishAssign ? 1 : 0},
    }};
    // There is no rollback: if "Port" is refused, the five values before it are already stored and
    // the rest keep their old state.
    for (const auto& [name, value] : values)
        if (!key->writeInteger(name, value))
            throw RaceTimerError(std::string("Failed to set data for '") + name + "'");
    if (!key->writeText(kEventName, s.eventName))
        throw RaceTimerError(std::string("Failed to set data for '") + kEventName + "'");
    const std::array<std::pair<const char*, std::int32_t>, 5> schedule{{
        {"FirstStart", s.firstStart},
        {"StartInterval", s.startInterval},
        {"StartMode", s.startMode},
        {"StartWindowBefore", s.startWindowBefore},
        {"StartWindowAfter", s.startWindowAfter},
    }};
    // Writes the members as they are, not the corrected values of schedule(), so a loaded mode of
    // 7 goes back as 7 unless setSchedule replaced it.
    for (const auto& [name, value] : schedule)
        if (!key->writeInteger(name, value))
            throw RaceTimerError(std::string("Failed to set data for '") + name + "'");
}
