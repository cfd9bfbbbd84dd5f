// The settings file: any bytes as the key's file in a fresh configuration folder, read as the
// program reads it at start-up, then one value written and everything read back.
#include "FuzzSupport.h"
#include "platform/linux/FileRegistry.h"
#include "settings/SettingsStore.h"

#include <QDir>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {
const std::string kPath = "\\Software\\racetimer";
// The stored settings and a few names a hand-edited file might hold.
constexpr std::array<const char*, 19> kNames{
    "Port", "Alg",      "Left", "Top", "Width",     "Height",    "Sound",         "C1",
    "C2",   "C3",       "Acc",  "C4",  "FilterInd", "StartLine", "StartPolarity", "LivePort",
    "port", "\"Port\"", "@"};

struct Snapshot {
    std::array<std::optional<std::int32_t>, kNames.size()> integers;
    std::optional<std::string> defaultText;
    std::optional<std::string> eventName;

    bool operator==(const Snapshot&) const = default;
};

Snapshot read(const RegistryKey& key) {
    Snapshot s;
    for (std::size_t i = 0; i < kNames.size(); ++i)
        s.integers[i] = key.readInteger(kNames[i]);
    s.defaultText = key.readDefaultText();
    s.eventName = key.readText("EventName");
    return s;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString configDir = fuzzDir().path();
    FileRegistry registry(configDir);
    const QString file = registry.keyFile(kPath);
    QDir().mkpath(configDir + QStringLiteral("/Software"));
    writeFuzzFile(file, bytes);

    StoredSettings settings;
    loadSettings(registry, kPath, settings);
    FileTypeNames names = loadFileTypeNames(registry);
    FUZZ_CHECK(names == FileTypeNames{});

    std::unique_ptr<RegistryKey> key = registry.openKey(RegistryHive::CurrentUser, kPath, false);
    FUZZ_CHECK(key != nullptr);
    const Snapshot before = read(*key);

    // Writing one value (the first byte picks which) leaves every other value as it was, in the
    // open key and in the file.
    const std::size_t written = size > 0 ? data[0] % 13 : 0;
    const std::int32_t value =
        size >= 5
            ? static_cast<std::int32_t>(std::uint32_t(data[1]) | std::uint32_t(data[2]) << 8 |
                                        std::uint32_t(data[3]) << 16 | std::uint32_t(data[4]) << 24)
            : 0;
    FUZZ_CHECK(key->writeInteger(kNames[written], value));
    FUZZ_CHECK(key->readInteger(kNames[written]) == value);

    std::unique_ptr<RegistryKey> reopened =
        registry.openKey(RegistryHive::CurrentUser, kPath, false);
    FUZZ_CHECK(reopened != nullptr);
    const Snapshot after = read(*reopened);
    FUZZ_CHECK(after == read(*key));
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (sameNameIgnoringCase(kNames[i], kNames[written]))
            FUZZ_CHECK(after.integers[i] == value);
        else if (std::string_view(kNames[i]) != "@")
            FUZZ_CHECK(after.integers[i] == before.integers[i]);
    }
    FUZZ_CHECK(after.defaultText == before.defaultText);
    FUZZ_CHECK(after.eventName == before.eventName);
    return 0;
}
