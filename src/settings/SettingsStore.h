#pragma once

#include "base/TColor.h"

#include <cstdint>
#include <optional>
#include <string>

class Registry;

// The thirteen stored settings as the program keeps them while it runs. The member defaults are
// the values a first run starts with. The main window fills the struct from its controls before
// SaveSettings and applies it after LoadSettings; LoadSettings changes only the members it reads,
// so whatever the caller put there beforehand stands for a value that is not read.
struct StoredSettings {
    static constexpr int kMinWidth = 792;
    static constexpr int kMinHeight = 392;

    std::uint8_t Port = 0;
    std::int32_t Alg = 0;
    // Empty: the window system's default placement.
    std::optional<std::int32_t> Left;
    std::optional<std::int32_t> Top;
    std::int32_t Width = kMinWidth;
    std::int32_t Height = kMinHeight;
    bool SoundFlag = true;
    // The clock panel's colours, stored as "C1" to "C4".
    TColor backgroundColor = Colors::clBlack;
    TColor upperBrightColor = Colors::clYellow;
    TColor dimColor = Colors::clDarkGray;
    // Kept as stored, also outside 0..2: the time text treats values above 2 as 2 and below 0
    // as 0.
    std::int32_t Accuracy = 2;
    TColor lowerBrightColor = Colors::clLime;
    std::int32_t FilterInd = 2;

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
std::string RegistryPath(const std::string& applicationTitle);

// Looks the four names up read-only in the classes root; whatever cannot be read keeps its
// fallback text. Never fails.
FileTypeNames LoadFileTypeNames(Registry& registry);

// Reads the values in their fixed order; the first one that is missing or not a 32-bit integer
// ends the reading silently, leaving it and all later ones untouched. Never fails.
void LoadSettings(Registry& registry, const std::string& registryPath, StoredSettings& settings);

// Writes all thirteen values in their fixed order. A key that cannot be opened or created writes
// nothing, silently; a refused value raises "Failed to set data for '<name>'" and leaves the
// later values unwritten.
void SaveSettings(Registry& registry, const std::string& registryPath,
                  const StoredSettings& settings);
