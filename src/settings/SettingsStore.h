#pragma once

#include "barrier/BarrierSettings.h"
#include "base/Color.h"
#include "timing/StartSchedule.h"

#include <cstdint>
#include <optional>
#include <string>

class Registry;

// The stored settings as the program keeps them while it runs. The member defaults are
// the values a first run starts with. The main window fills the struct from its controls before
// saveSettings and applies it after loadSettings; loadSettings changes only the members it reads,
// so whatever the caller put there beforehand stands for a value that is not read.
struct StoredSettings {
    static constexpr int kMinWidth = 792;
    static constexpr int kMinHeight = 392;

    std::uint8_t port = 0;
    std::int32_t polarity = 0;
    // Empty: the window system's default placement.
    std::optional<std::int32_t> left;
    std::optional<std::int32_t> top;
    std::int32_t width = kMinWidth;
    std::int32_t height = kMinHeight;
    bool sound = true;
    // The clock panel's colours, stored as "C1" to "C4".
    Color backgroundColor = Colors::Black;
    Color raceClockColor = Colors::Yellow;
    Color leadingZeroColor = Colors::DarkGray;
    // Kept as stored, also outside 0..2: the time text treats values above 2 as 2 and below 0
    // as 0.
    std::int32_t accuracy = 2;
    Color competitorClockColor = Colors::Lime;
    std::int32_t filterIndex = 2;
    // The start gate (see BarrierSettings::startLine and startPolarity), kept as stored: the
    // line by its number (startLineNumbered). A file written before the start gate existed ends
    // with "FilterInd" and reads as none.
    std::int32_t startLine = 0;
    std::int32_t startPolarity = 0;
    // The port of the live results on the race's network, 1..65535; 0 serves none. A stored
    // value outside 0..65535 reads as 0.
    std::int32_t livePort = 0;
    // "Zieleinlauf: Nummern zuordnen": every finish edge becomes an open finish time, whatever
    // row is selected. Stored as "FinishAssign", 1 = on; 0 and any other value read as off, as
    // does a file written before it existed (it ends with "LivePort").
    bool finishAssign = false;
    // "Veranstaltung": the event's name (UTF-8) that heads the report and the live pages; empty
    // = none. Stored as the text "EventName" after all the numbers; a file written before it
    // existed (it ends with "FinishAssign") reads as none.
    std::string eventName;
    // The start schedule, stored after "EventName" as "FirstStart" (seconds since midnight, -1 =
    // none), "StartInterval" (seconds, 0 = none), "StartMode" (0 "frei", 1 "nach Plan", 2
    // "Startfenster"; any other value reads as 0), "StartWindowBefore" and "StartWindowAfter"
    // (seconds). A file written before they existed (it ends with "EventName") reads the
    // defaults.
    std::int32_t firstStart = -1;
    std::int32_t startInterval = 0;
    std::int32_t startMode = 0;
    std::int32_t startWindowBefore = 5;
    std::int32_t startWindowAfter = 5;

    // The light barrier's part as its settings value; a start-line number that names no line
    // reads as none.
    BarrierSettings barrier() const;
    // Takes the light barrier's part in. A stored start-line number that still names the same
    // line stays as it was, so that a number no line has (none) is written back unchanged.
    void setBarrier(const BarrierSettings& barrier);
    // The start schedule's part as race control takes it: negative seconds read as none (-1,
    // 0, 0 s windows).
    ScheduleSettings schedule() const;
    void setSchedule(const ScheduleSettings& schedule);

    bool operator==(const StoredSettings&) const = default;
};

// Display names of the file types that label the save dialog's type list.
struct FileTypeNames {
    std::string html = "Webseite";
    std::string text = "Textdatei";
    std::string word = "MS Word";
    std::string csv = "MS Excel";

    bool operator==(const FileTypeNames&) const = default;
};

// "\Software\" followed by the application title.
std::string registryPath(const std::string& applicationTitle);

// Looks the four names up read-only in the classes root; whatever cannot be read keeps its
// fallback text. Never fails.
FileTypeNames loadFileTypeNames(Registry& registry);

// Reads the values in their fixed order; the first one that is missing or not of its type (a
// 32-bit integer, the event name a text) ends the reading silently, leaving it and all later
// ones untouched. Never fails.
void loadSettings(Registry& registry, const std::string& registryPath, StoredSettings& settings);

// Writes all values in their fixed order. A key that cannot be opened or created writes
// nothing, silently; a refused value raises "Failed to set data for '<name>'" and leaves the
// later values unwritten.
void saveSettings(Registry& registry, const std::string& registryPath,
                  const StoredSettings& settings);
