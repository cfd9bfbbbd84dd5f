/*
 * Checks how the program's settings travel between a registry key and StoredSettings, with
 * FakeRegistry standing in for the real registry and logging what is opened, read and written.
 * storeAll and allStored hold the same set of values, once as registry data and once as the loaded
 * struct, and field turns a single setting into text so that loops over the read order can compare
 * them. Loading stops at the first value it cannot use, so order matters throughout; saving has an
 * order of its own and raises an error for a refused value. The remaining cases cover file type
 * names and the light barrier's part of the settings.
 */
#include "settings/SettingsStore.h"
#include "base/RaceTimerError.h"
#include "support/FakeRegistry.h"
#include "support/SettingsWriteOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const std::string kPath = "\\Software\\racetimer";
// Outside Windows-1252, with a comma and a quote: the text as it is, byte for byte.
constexpr const char* kEventName = "Bergzeitfahren \"Łódź\", 2024";

// The names come in mixed case, such as "EventName", while the fake's values are indexed in lower
// case; FakeRegistry::lower converts between the two.
const std::vector<std::string>& readOrder() {
    return settingsReadOrder();
}

const std::vector<std::string>& writeOrder() {
    return settingsWriteOrder();
}

// Every value stored and different from its default.
void storeAll(FakeRegistry::Values& key) {
    // A new setting has to be added here, in allStored and in number together. If it is missing
    // here, loading stops at it and the values after it stay at their defaults.
    key["port"] = 3;
    key["alg"] = 1;
    key["left"] = 10;
    key["top"] = 20;
    key["width"] = 1000;
    key["height"] = 600;
    key["sound"] = 0;
    key["c1"] = 0x111111;
    key["c2"] = 0x222222;
    key["c3"] = 0x333333;
    key["acc"] = 1;
    key["c4"] = 0x444444;
    key["filterind"] = 4;
    key["startline"] = 2;
    key["startpolarity"] = 1;
    key["liveport"] = 8765;
    key["finishassign"] = 1;
    // The only text among these values; the others are stored as 32-bit numbers, and the type
    // matters because a value of the wrong type ends the reading.
    key["eventname"] = std::string(kEventName);
    key["firststart"] = 36000;
    key["startinterval"] = 30;
    key["startmode"] = 2;
    key["startwindowbefore"] = 3;
    key["startwindowafter"] = 7;
}

// What loading the values of storeAll has to give: "alg" 1 arrives as polarity 1, "sound" 0 as
// false and "finishassign" 1 as true.
StoredSettings allStored() {
    StoredSettings s;
    s.port = 3;
    s.polarity = 1;
    s.left = 10;
    s.top = 20;
    s.width = 1000;
    s.height = 600;
    s.sound = false;
    s.backgroundColor = 0x111111;
    s.raceClockColor = 0x222222;
    s.leadingZeroColor = 0x333333;
    s.accuracy = 1;
    s.competitorClockColor = 0x444444;
    s.filterIndex = 4;
    s.startLine = 2;
    s.startPolarity = 1;
    s.livePort = 8765;
    s.finishAssign = true;
    s.eventName = kEventName;
    s.firstStart = 36000;
    s.startInterval = 30;
    s.startMode = 2;
    s.startWindowBefore = 3;
    s.startWindowAfter = 7;
    return s;
}

std::string field(const StoredSettings& s, const std::string& n);
std::int64_t number(const StoredSettings& s, const std::string& n);

// One setting by its value name, as text; an unset window position as -1e10.
std::string field(const StoredSettings& s, const std::string& n) {
    // The prefix keeps text and numbers apart: an event name "5" gives "text 5", which cannot
    // equal a setting with the number 5.
    return n == "EventName" ? "text " + s.eventName : std::to_string(number(s, n));
}

std::int64_t number(const StoredSettings& s, const std::string& n) {
    // Lies below the whole 32-bit range, so a stored window position cannot be mistaken for an
    // unset one.
    constexpr std::int64_t kUnset = -10'000'000'000;
    if (n == "Port")
        return s.port;
    if (n == "Alg")
        return s.polarity;
    if (n == "Left")
        return s.left ? *s.left : kUnset;
    if (n == "Top")
        return s.top ? *s.top : kUnset;
    if (n == "Width")
        return s.width;
    if (n == "Height")
        return s.height;
    if (n == "Sound")
        return s.sound;
    // The 64-bit result keeps colours with the top bit set positive: 0x80000010 comes out as
    // 2147483664.
    if (n == "C1")
        return s.backgroundColor;
    if (n == "C2")
        return s.raceClockColor;
    if (n == "C3")
        return s.leadingZeroColor;
    if (n == "Acc")
        return s.accuracy;
    if (n == "C4")
        return s.competitorClockColor;
    if (n == "FilterInd")
        return s.filterIndex;
    if (n == "StartLine")
        return s.startLine;
    if (n == "StartPolarity")
        return s.startPolarity;
    if (n == "LivePort")
        return s.livePort;
    if (n == "FinishAssign")
        return s.finishAssign;
    if (n == "FirstStart")
        return s.firstStart;
    if (n == "StartInterval")
        return s.startInterval;
    if (n == "StartMode")
        return s.startMode;
    if (n == "StartWindowBefore")
        return s.startWindowBefore;
    if (n == "StartWindowAfter")
        return s.startWindowAfter;
    // Without this, a misspelt name would compare 0 with 0 and pass. ADD_FAILURE does not leave
    // the function, so a value still has to be returned.
    ADD_FAILURE() << "no setting " << n;
    return 0;
}
} // namespace

TEST(registryPath, SoftwareKeyNamedAfterTheProgram) {
    EXPECT_EQ(registryPath("racetimer"), "\\Software\\racetimer");
    EXPECT_EQ(registryPath("T"), "\\Software\\T");
}

TEST(loadSettings, FirstRunKeepsEveryDefaultAndCreatesNoKey) {
    FakeRegistry reg;
    StoredSettings s;
    loadSettings(reg, kPath, s);
    EXPECT_EQ(s.port, 0);
    EXPECT_EQ(s.polarity, 0);
    EXPECT_FALSE(s.left.has_value());
    EXPECT_FALSE(s.top.has_value());
    EXPECT_EQ(s.width, 792);
    EXPECT_EQ(s.height, 392);
    EXPECT_TRUE(s.sound);
    EXPECT_EQ(s.backgroundColor, 0x000000u);
    // Colours have red in the low byte, so 0x00FFFF is yellow here, not cyan.
    EXPECT_EQ(s.raceClockColor, 0x00FFFFu);
    EXPECT_EQ(s.leadingZeroColor, 0x404040u);
    EXPECT_EQ(s.accuracy, 2);
    EXPECT_EQ(s.competitorClockColor, 0x00FF00u);
    EXPECT_EQ(s.filterIndex, 2);
    EXPECT_EQ(s.startLine, 0) << "no start gate";
    EXPECT_EQ(s.startPolarity, 0);
    EXPECT_EQ(s.livePort, 0) << "no live results";
    EXPECT_FALSE(s.finishAssign) << "finish edges as before";
    EXPECT_FALSE(reg.hasKey(RegistryHive::CurrentUser, kPath));
    // A single attempt to open the key, without the create flag, is how a first run leaves the
    // registry untouched; with no key there is nothing to read.
    ASSERT_EQ(reg.opened.size(), 1u);
    EXPECT_FALSE(reg.opened[0].second) << "opened with create";
    EXPECT_TRUE(reg.reads.empty());
}

TEST(loadSettings, ReadsAllInOrderAndClosesTheKey) {
    FakeRegistry reg;
    storeAll(reg.userKey(kPath));
    StoredSettings s;
    loadSettings(reg, kPath, s);
    EXPECT_EQ(s, allStored());
    EXPECT_EQ(reg.reads, readOrder());
    // Opens and closes are balanced, so the key is not left open after a complete read.
    EXPECT_EQ(reg.openCount, 0);
}

TEST(loadSettings, KeyPathMatchesIgnoringCase) {
    FakeRegistry reg;
    // Differs from kPath in the case of both parts of the path.
    storeAll(reg.userKey("\\SOFTWARE\\RaceTimer"));
    StoredSettings s;
    loadSettings(reg, kPath, s);
    EXPECT_EQ(s, allStored());
}

// A value missing or of another type stops the reading there; earlier values stay applied. Kind 3
// is the file of an older version, which ends before the values it did not know yet.
TEST(loadSettings, FirstUnreadableValueEndsTheReading) {
    for (std::size_t i = 0; i < readOrder().size(); ++i) {
        // Kind 0 removes the value, 1 stores it with the wrong type, 2 stores binary data, and 3
        // removes it together with everything after it in the read order.
        for (int kind = 0; kind < 4; ++kind) {
            const std::string& name = readOrder()[i];
            SCOPED_TRACE(name + " kind " + std::to_string(kind));
            FakeRegistry reg;
            auto& key = reg.userKey(kPath);
            storeAll(key);
            const std::string lowerName = FakeRegistry::lower(name);
            // The event name is text, so its wrong type is a number. For the others it is the text
            // "5", which is refused although it could be converted to a number.
            if (kind == 0)
                key.erase(lowerName);
            else if (kind == 1 && name == "EventName")
                key[lowerName] = 5;
            else if (kind == 1)
                key[lowerName] = std::string("5");
            else if (kind == 2)
                key[lowerName] = FakeRegistry::Binary{"\x05\x00\x00\x00\x00\x00\x00\x00"};
            else
                for (std::size_t j = i; j < readOrder().size(); ++j)
                    key.erase(FakeRegistry::lower(readOrder()[j]));
            StoredSettings s;
            loadSettings(reg, kPath, s);
            for (std::size_t j = 0; j < readOrder().size(); ++j) {
                const std::string& other = readOrder()[j];
                // Settings before position i have the stored value, and those from i on have the
                // default. With i = 0 nothing is applied at all.
                EXPECT_EQ(field(s, other), field(j < i ? allStored() : StoredSettings{}, other))
                    << other;
            }
            // The failing read is logged too, hence i + 1: a failure at the first value still
            // leaves one entry.
            EXPECT_EQ(reg.reads.size(), i + 1) << "nothing read after the failing value";
            EXPECT_EQ(reg.openCount, 0);
        }
    }
}

TEST(loadSettings, MissingC2KeepsItAndTheRestAtDefaultsAndSaveWritesAllAgain) {
    FakeRegistry reg;
    auto& key = reg.userKey(kPath);
    storeAll(key);
    key.erase("c2");
    StoredSettings s;
    loadSettings(reg, kPath, s);
    // C1 and Sound come before C2 in the read order and keep their stored values; the settings
    // checked below them come after it and fall back to defaults.
    EXPECT_EQ(s.backgroundColor, 0x111111u);
    EXPECT_EQ(s.sound, false);
    EXPECT_EQ(s.raceClockColor, Colors::Yellow);
    EXPECT_EQ(s.leadingZeroColor, Colors::DarkGray);
    EXPECT_EQ(s.accuracy, 2);
    EXPECT_EQ(s.competitorClockColor, Colors::Lime);
    EXPECT_EQ(s.filterIndex, 2);
    EXPECT_EQ(s.startLine, 0);
    EXPECT_EQ(s.startPolarity, 0);
    EXPECT_EQ(s.livePort, 0);

    // Saving writes the whole set, which puts C2 back so that the next load gets past it. The
    // stored values behind it are overwritten by the defaults in s: c3 goes from 0x333333 to
    // 0x404040.
    saveSettings(reg, kPath, s);
    EXPECT_EQ(reg.writes, writeOrder());
    EXPECT_EQ(std::get<std::int32_t>(key.at("c2")), 0x00FFFF);
}

// Values the caller set beforehand (the display's own colours) stand for values not read.
TEST(loadSettings, ValuesNotReadKeepWhatTheCallerHad) {
    FakeRegistry reg;
    // The port is applied although no other value exists, which works only because Port is first
    // in the read order; reading then ends at the next value.
    reg.userKey(kPath)["port"] = 2;
    StoredSettings s;
    // loadSettings changes only the members it has read and does not reset the struct, so defaults
    // chosen before the call survive.
    s.raceClockColor = 0x123456;
    s.competitorClockColor = 0x654321;
    loadSettings(reg, kPath, s);
    EXPECT_EQ(s.port, 2);
    EXPECT_EQ(s.raceClockColor, 0x123456u);
    EXPECT_EQ(s.competitorClockColor, 0x654321u);
}

TEST(loadSettings, StoredNumbersAreAppliedUncheckedExceptPortsAndMinimumSize) {
    struct Case {
        const char* name;
        std::int32_t stored;
        // Wider than the stored number so that both -30000 and the unsigned colour 0x80000010 fit.
        std::int64_t expected;
    };
    // Port keeps only the low byte: 260 is 0x104 and gives 4, and -1 gives 255. Width and height
    // are raised to their minimum, so 500 becomes 792 and 391 becomes 392. Any Sound other than 0
    // counts as on. A LivePort outside 0 to 65535 becomes 0, which means no live results, and a
    // FinishAssign of 2 or -1 counts as off. The other settings take the number as it is, even
    // where it names nothing.
    const Case cases[] = {
        {"Port", 260, 4},
        {"Port", 255, 255},
        {"Port", -1, 255},
        {"Port", 0x12345678, 0x78},
        {"Alg", 2, 2},
        {"Alg", -7, -7},
        {"Left", -30000, -30000},
        {"Top", 99999, 99999},
        {"Width", 500, 792},
        {"Width", -1, 792},
        {"Width", 792, 792},
        {"Width", 1600, 1600},
        {"Height", 391, 392},
        {"Height", 393, 393},
        {"Sound", 7, 1},
        {"Sound", -1, 1},
        {"Sound", 0, 0},
        {"C1", static_cast<std::int32_t>(0x80000010u), 0x80000010u},
        {"Acc", 5, 5},
        {"Acc", -3, -3},
        {"FilterInd", 0, 0},
        {"FilterInd", 77, 77},
        {"StartLine", 3, 3},
        {"StartLine", 4, 4},
        {"StartLine", -1, -1},
        {"StartPolarity", 1, 1},
        {"StartPolarity", 2, 2},
        {"StartPolarity", -9, -9},
        {"LivePort", 0, 0},
        {"LivePort", 80, 80},
        {"LivePort", 65535, 65535},
        {"LivePort", 65536, 0},
        {"LivePort", -1, 0},
        {"LivePort", static_cast<std::int32_t>(0x80000000u), 0},
        {"FinishAssign", 0, 0},
        {"FinishAssign", 2, 0},
        {"FinishAssign", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.stored));
        FakeRegistry reg;
        auto& key = reg.userKey(kPath);
        storeAll(key);
        key[FakeRegistry::lower(c.name)] = c.stored;
        StoredSettings s;
        loadSettings(reg, kPath, s);
        EXPECT_EQ(field(s, c.name), std::to_string(c.expected));
        // An odd number does not end the reading, unlike a missing value or one of another type,
        // so all other settings must still arrive.
        for (const std::string& other : readOrder()) {
            if (other != c.name) {
                EXPECT_EQ(field(s, other), field(allStored(), other))
                    << other << ": reading went on to the end";
            }
        }
    }
}

TEST(saveSettings, CreatesTheKeyAndWritesAllInWriteOrder) {
    FakeRegistry reg;
    StoredSettings s = allStored();
    s.sound = true;
    s.port = 255;
    s.polarity = -1;
    s.leadingZeroColor = Colors::ButtonShadow;
    // Numbers that name no line or polarity are saved unchecked, and loading takes them unchecked
    // too, which the comparison at the end relies on.
    s.startLine = 9;
    s.startPolarity = -2;
    s.livePort = 65535;
    saveSettings(reg, kPath, s);
    ASSERT_EQ(reg.opened.size(), 1u);
    // Saving asks for the key to be created, while loading does not.
    EXPECT_TRUE(reg.opened[0].second) << "opened with create";
    EXPECT_EQ(reg.writes, writeOrder());
    EXPECT_EQ(reg.openCount, 0);

    const auto& key = reg.userKey(kPath);
    // std::get throws if the entry holds another type, so each check also proves that the value
    // was stored as a 32-bit number.
    const auto value = [&](const char* n) { return std::get<std::int32_t>(key.at(n)); };
    EXPECT_EQ(value("sound"), 1);
    EXPECT_EQ(value("port"), 255);
    EXPECT_EQ(value("alg"), -1);
    // The colour's top bit is set, so it is stored as the negative number with the same bits,
    // -2147483632, and becomes unsigned again when loaded.
    EXPECT_EQ(value("c3"), static_cast<std::int32_t>(0x80000010u));
    EXPECT_EQ(value("left"), 10);
    EXPECT_EQ(value("filterind"), 4);
    EXPECT_EQ(value("startline"), 9);
    EXPECT_EQ(value("startpolarity"), -2);
    EXPECT_EQ(value("liveport"), 65535);
    EXPECT_EQ(value("finishassign"), 1);
    EXPECT_EQ(std::get<std::string>(key.at("eventname")), kEventName);

    // What was written reads back the same.
    StoredSettings back;
    loadSettings(reg, kPath, back);
    EXPECT_EQ(back, s);
}

TEST(saveSettings, SoundStoredAsSevenIsWrittenBackAsOne) {
    FakeRegistry reg;
    auto& key = reg.userKey(kPath);
    storeAll(key);
    // Loading reduces the number to true and the 7 is not remembered, so saving can only write 1.
    // A start line number, in contrast, is kept as stored.
    key["sound"] = 7;
    StoredSettings s;
    loadSettings(reg, kPath, s);
    saveSettings(reg, kPath, s);
    EXPECT_EQ(std::get<std::int32_t>(key.at("sound")), 1);
}

TEST(saveSettings, FirstRunDefaultsAreWrittenWithTheWindowPosition) {
    FakeRegistry reg;
    StoredSettings s;
    loadSettings(reg, kPath, s);
    // A first run leaves both positions empty, so they are filled in here before saving.
    s.left = 40;
    s.top = 50;
    saveSettings(reg, kPath, s);
    const auto& key = reg.userKey(kPath);
    // The key did not exist before, so equal counts mean that each name in the write order made
    // one entry and nothing else was stored.
    EXPECT_EQ(key.size(), writeOrder().size());
    EXPECT_EQ(std::get<std::int32_t>(key.at("firststart")), -1) << "no first start";
    // The empty name has to be stored rather than left out: a missing value would end the next
    // load there and leave everything after it at its default.
    EXPECT_EQ(std::get<std::string>(key.at("eventname")), "") << "no event name, stored empty";
    StoredSettings back;
    loadSettings(reg, kPath, back);
    EXPECT_EQ(back, s);
}

TEST(saveSettings, RefusedValueRaisesItsNameAndStopsTheWriting) {
    for (std::size_t i = 0; i < writeOrder().size(); ++i) {
        const std::string& name = writeOrder()[i];
        SCOPED_TRACE(name);
        FakeRegistry reg;
        reg.refuseWriteOf = name;
        try {
            saveSettings(reg, kPath, allStored());
            // Reached only if saveSettings returns normally; the loop then goes on with the next
            // name.
            ADD_FAILURE() << "no error raised";
        } catch (const RaceTimerError& e) {
            EXPECT_EQ(std::string(e.what()), "Failed to set data for '" + name + "'");
        }
        // Values written before the refused one stay written, as nothing is rolled back. With i =
        // 0 the list is empty.
        EXPECT_EQ(reg.writes,
                  std::vector<std::string>(writeOrder().begin(), writeOrder().begin() + i));
        EXPECT_EQ(reg.openCount, 0) << "key closed after the failure";
    }
}

TEST(saveSettings, KeyThatCannotBeOpenedWritesNothingSilently) {
    FakeRegistry reg;
    reg.refuseCreate = true;
    // A key that cannot be opened is passed over without an exception, while a single refused
    // value raises one. The caller therefore gets no error although nothing was saved.
    EXPECT_NO_THROW(saveSettings(reg, kPath, allStored()));
    EXPECT_TRUE(reg.writes.empty());

    FakeRegistry denied;
    storeAll(denied.userKey(kPath));
    // Access is refused per hive and path. The key holds a full set of values, so the defaults
    // seen below prove that none of them was read.
    denied.denied.insert(FakeRegistry::id(RegistryHive::CurrentUser, kPath));
    EXPECT_NO_THROW(saveSettings(denied, kPath, StoredSettings{}));
    EXPECT_TRUE(denied.writes.empty());
    StoredSettings s;
    loadSettings(denied, kPath, s);
    EXPECT_EQ(s, StoredSettings{}) << "a key that cannot be opened is not read either";
}

TEST(loadFileTypeNames, FallbacksWithoutAnyClassKey) {
    FakeRegistry reg;
    const FileTypeNames names = loadFileTypeNames(reg);
    EXPECT_EQ(names.html, "Webseite");
    EXPECT_EQ(names.text, "Textdatei");
    EXPECT_EQ(names.word, "MS Word");
    EXPECT_EQ(names.csv, "MS Excel");
    std::vector<std::string> order;
    for (const auto& [key, create] : reg.opened) {
        EXPECT_EQ(key.first, RegistryHive::ClassesRoot);
        EXPECT_FALSE(create);
        order.push_back(key.second);
    }
    // The log holds the paths in lower case, so "Word.Document" appears as "word.document". All
    // four keys are tried even though each one before was missing.
    EXPECT_EQ(order,
              (std::vector<std::string>{"htmlfile", "txtfile", "word.document", "excel.csv"}));
}

TEST(loadFileTypeNames, NamesFromTheClassesRoot) {
    struct Case {
        const char* what;
        // The lambdas in the table capture nothing and so convert to a plain function pointer.
        void (*setUp)(FakeRegistry&);
        FileTypeNames expected;
    };
    // Three outcomes are told apart. A key that cannot be opened gives the fallback name and the
    // lookups go on. A key that opens but has no default value, or an empty one, gives an empty
    // name and not the fallback. A default value that is not text ends the lookups, so that name
    // and the ones after it keep their fallbacks.
    const Case cases[] = {
        {"all present",
         [](FakeRegistry& r) {
             // The empty value name stands for the key's default value.
             r.key(RegistryHive::ClassesRoot, "htmlfile")[""] = std::string("HTML-Dokument");
             r.key(RegistryHive::ClassesRoot, "txtfile")[""] = std::string("Textdokument");
             r.key(RegistryHive::ClassesRoot, "Word.Document")[""] = std::string("Word");
             r.key(RegistryHive::ClassesRoot, "Excel.CSV")[""] = std::string("CSV-Datei");
         },
         {"HTML-Dokument", "Textdokument", "Word", "CSV-Datei"}},
        {"txtfile without default value",
         [](FakeRegistry& r) { r.key(RegistryHive::ClassesRoot, "txtfile"); },
         {"Webseite", "", "MS Word", "MS Excel"}},
        {"txtfile with an empty default value",
         [](FakeRegistry& r) { r.key(RegistryHive::ClassesRoot, "txtfile")[""] = std::string(); },
         {"Webseite", "", "MS Word", "MS Excel"}},
        {"htmlfile denied, the others still read",
         [](FakeRegistry& r) {
             r.key(RegistryHive::ClassesRoot, "htmlfile")[""] = std::string("H");
             r.denied.insert(FakeRegistry::id(RegistryHive::ClassesRoot, "htmlfile"));
             r.key(RegistryHive::ClassesRoot, "Excel.CSV")[""] = std::string("C");
         },
         {"Webseite", "Textdatei", "MS Word", "C"}},
        {"non-text default ends the lookups",
         [](FakeRegistry& r) {
             r.key(RegistryHive::ClassesRoot, "htmlfile")[""] = std::string("H");
             // The number ends the lookups here: "H" was read before it and stays, while "W" and
             // "C" are stored but never reached.
             r.key(RegistryHive::ClassesRoot, "txtfile")[""] = std::int32_t{1};
             r.key(RegistryHive::ClassesRoot, "Word.Document")[""] = std::string("W");
             r.key(RegistryHive::ClassesRoot, "Excel.CSV")[""] = std::string("C");
         },
         {"H", "Textdatei", "MS Word", "MS Excel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRegistry reg;
        c.setUp(reg);
        EXPECT_EQ(loadFileTypeNames(reg), c.expected);
        // Holds for the early end as well: the key whose value was not text is closed too.
        EXPECT_EQ(reg.openCount, 0);
    }
}

// The light barrier's part of the stored values, as the barrier takes it: the start line by its
// number, 1 CTS, 2 DCD, 3 RI, any other none; port and polarities as stored.
TEST(StoredSettings, BarrierPartTakesTheStartLineByItsNumber) {
    struct Case {
        std::int32_t stored;
        std::optional<ModemLine> line;
    };
    const Case cases[] = {{0, std::nullopt},    {1, ModemLine::Cts}, {2, ModemLine::Dcd},
                          {3, ModemLine::Ring}, {4, std::nullopt},   {-1, std::nullopt},
                          {7, std::nullopt}};
    for (const Case& c : cases) {
        StoredSettings s;
        // Port, polarity and start polarity all differ, so members passed on in the wrong order
        // would show. The polarities -1 and 2 go through without being limited.
        s.port = 12;
        s.polarity = -1;
        s.startLine = c.stored;
        s.startPolarity = 2;
        EXPECT_EQ(s.barrier(), (BarrierSettings{12, -1, c.line, 2})) << c.stored;
    }
}

// The port number reaches the barrier with the low 8 bits of what the file holds.
TEST(StoredSettings, BarrierPortIsTheStoredNumbersLowByte) {
    FakeRegistry reg;
    storeAll(reg.userKey(kPath));
    // 0x105 is 261; loading cuts it to the low byte, 5, before barrier() takes it.
    reg.userKey(kPath)["port"] = 0x105;
    StoredSettings s;
    loadSettings(reg, kPath, s);
    EXPECT_EQ(s.barrier().port, 5);
}

// What goes back is the barrier's value; a stored start-line number is written back as it was
// while the barrier still has the line it names, a number that names none included.
TEST(StoredSettings, BarrierPartGoesBackKeepingANumberThatStillSaysTheSame) {
    struct Case {
        std::int32_t stored;
        std::optional<ModemLine> line;
        std::int32_t written;
    };
    // The stored number is replaced only if it names something other than the barrier's line. 7
    // names no line, so it stays 7 while the barrier has none but becomes 1 for CTS; 2 names DCD,
    // so it becomes 0 when the line is gone and 3 for RI.
    const Case cases[] = {
        {0, std::nullopt, 0},    {2, ModemLine::Dcd, 2}, {7, std::nullopt, 7},
        {-1, std::nullopt, -1},  {7, ModemLine::Cts, 1}, {2, std::nullopt, 0},
        {2, ModemLine::Ring, 3}, {0, ModemLine::Dcd, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StoredSettings s;
        // Has to be set before setBarrier, which decides by the number already in the struct
        // whether to keep it.
        s.startLine = c.stored;
        s.setBarrier({200, 5, c.line, -3});
        EXPECT_EQ(s.port, 200);
        EXPECT_EQ(s.polarity, 5);
        EXPECT_EQ(s.startLine, c.written);
        EXPECT_EQ(s.startPolarity, -3);
        // Read back, the barrier gets what it gave.
        EXPECT_EQ(s.barrier(), (BarrierSettings{200, 5, c.line, -3}));
    }
}
