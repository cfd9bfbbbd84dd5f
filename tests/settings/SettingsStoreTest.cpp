#include "settings/SettingsStore.h"
#include "base/RaceTimerError.h"
#include "support/FakeRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const std::string kPath = "\\Software\\racetimer";

const std::vector<std::string>& readOrder() {
    static const std::vector<std::string> order = {"Port",   "Alg",   "Left",     "Top", "Width",
                                                   "Height", "Sound", "C1",       "C2",  "C3",
                                                   "Acc",    "C4",    "FilterInd"};
    return order;
}

const std::vector<std::string>& writeOrder() {
    static const std::vector<std::string> order = {"Left", "Top", "Width",    "Height", "Sound",
                                                   "Port", "Alg", "C1",       "C2",     "C3",
                                                   "Acc",  "C4",  "FilterInd"};
    return order;
}

// Every value stored and different from its default.
void storeAll(FakeRegistry::Values& key) {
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
}

StoredSettings allStored() {
    StoredSettings s;
    s.Port = 3;
    s.Alg = 1;
    s.Left = 10;
    s.Top = 20;
    s.Width = 1000;
    s.Height = 600;
    s.SoundFlag = false;
    s.backgroundColor = 0x111111;
    s.upperBrightColor = 0x222222;
    s.dimColor = 0x333333;
    s.Accuracy = 1;
    s.lowerBrightColor = 0x444444;
    s.FilterInd = 4;
    return s;
}

// One setting by its value name; an unset window position as -1e10.
std::int64_t field(const StoredSettings& s, const std::string& n) {
    constexpr std::int64_t kUnset = -10'000'000'000;
    if (n == "Port")
        return s.Port;
    if (n == "Alg")
        return s.Alg;
    if (n == "Left")
        return s.Left ? *s.Left : kUnset;
    if (n == "Top")
        return s.Top ? *s.Top : kUnset;
    if (n == "Width")
        return s.Width;
    if (n == "Height")
        return s.Height;
    if (n == "Sound")
        return s.SoundFlag;
    if (n == "C1")
        return s.backgroundColor;
    if (n == "C2")
        return s.upperBrightColor;
    if (n == "C3")
        return s.dimColor;
    if (n == "Acc")
        return s.Accuracy;
    if (n == "C4")
        return s.lowerBrightColor;
    if (n == "FilterInd")
        return s.FilterInd;
    ADD_FAILURE() << "no setting " << n;
    return 0;
}
} // namespace

TEST(RegistryPath, SoftwareKeyNamedAfterTheProgram) {
    EXPECT_EQ(RegistryPath("racetimer"), "\\Software\\racetimer");
    EXPECT_EQ(RegistryPath("T"), "\\Software\\T");
}

TEST(LoadSettings, FirstRunKeepsEveryDefaultAndCreatesNoKey) {
    FakeRegistry reg;
    StoredSettings s;
    LoadSettings(reg, kPath, s);
    EXPECT_EQ(s.Port, 0);
    EXPECT_EQ(s.Alg, 0);
    EXPECT_FALSE(s.Left.has_value());
    EXPECT_FALSE(s.Top.has_value());
    EXPECT_EQ(s.Width, 792);
    EXPECT_EQ(s.Height, 392);
    EXPECT_TRUE(s.SoundFlag);
    EXPECT_EQ(s.backgroundColor, 0x000000u);
    EXPECT_EQ(s.upperBrightColor, 0x00FFFFu);
    EXPECT_EQ(s.dimColor, 0x404040u);
    EXPECT_EQ(s.Accuracy, 2);
    EXPECT_EQ(s.lowerBrightColor, 0x00FF00u);
    EXPECT_EQ(s.FilterInd, 2);
    EXPECT_FALSE(reg.hasKey(RegistryHive::CurrentUser, kPath));
    ASSERT_EQ(reg.opened.size(), 1u);
    EXPECT_FALSE(reg.opened[0].second) << "opened with create";
    EXPECT_TRUE(reg.reads.empty());
}

TEST(LoadSettings, ReadsAllThirteenInOrderAndClosesTheKey) {
    FakeRegistry reg;
    storeAll(reg.userKey(kPath));
    StoredSettings s;
    LoadSettings(reg, kPath, s);
    EXPECT_EQ(s, allStored());
    EXPECT_EQ(reg.reads, readOrder());
    EXPECT_EQ(reg.openCount, 0);
}

TEST(LoadSettings, KeyPathMatchesIgnoringCase) {
    FakeRegistry reg;
    storeAll(reg.userKey("\\SOFTWARE\\RaceTimer"));
    StoredSettings s;
    LoadSettings(reg, kPath, s);
    EXPECT_EQ(s, allStored());
}

// A value missing or of another type stops the reading there; earlier values stay applied.
TEST(LoadSettings, FirstUnreadableValueEndsTheReading) {
    for (std::size_t i = 0; i < readOrder().size(); ++i) {
        for (int kind = 0; kind < 3; ++kind) {
            const std::string& name = readOrder()[i];
            SCOPED_TRACE(name + " kind " + std::to_string(kind));
            FakeRegistry reg;
            auto& key = reg.userKey(kPath);
            storeAll(key);
            const std::string lowerName = FakeRegistry::lower(name);
            if (kind == 0)
                key.erase(lowerName);
            else if (kind == 1)
                key[lowerName] = std::string("5");
            else
                key[lowerName] = FakeRegistry::Binary{"\x05\x00\x00\x00\x00\x00\x00\x00"};
            StoredSettings s;
            LoadSettings(reg, kPath, s);
            for (std::size_t j = 0; j < readOrder().size(); ++j) {
                const std::string& other = readOrder()[j];
                EXPECT_EQ(field(s, other), field(j < i ? allStored() : StoredSettings{}, other))
                    << other;
            }
            EXPECT_EQ(reg.reads.size(), i + 1) << "nothing read after the failing value";
            EXPECT_EQ(reg.openCount, 0);
        }
    }
}

TEST(LoadSettings, MissingC2KeepsItAndTheRestAtDefaultsAndSaveWritesAllAgain) {
    FakeRegistry reg;
    auto& key = reg.userKey(kPath);
    storeAll(key);
    key.erase("c2");
    StoredSettings s;
    LoadSettings(reg, kPath, s);
    EXPECT_EQ(s.backgroundColor, 0x111111u);
    EXPECT_EQ(s.SoundFlag, false);
    EXPECT_EQ(s.upperBrightColor, Colors::clYellow);
    EXPECT_EQ(s.dimColor, Colors::clDarkGray);
    EXPECT_EQ(s.Accuracy, 2);
    EXPECT_EQ(s.lowerBrightColor, Colors::clLime);
    EXPECT_EQ(s.FilterInd, 2);

    SaveSettings(reg, kPath, s);
    EXPECT_EQ(reg.writes, writeOrder());
    EXPECT_EQ(std::get<std::int32_t>(key.at("c2")), 0x00FFFF);
}

// Values the caller set beforehand (the display's own colours) stand for values not read.
TEST(LoadSettings, ValuesNotReadKeepWhatTheCallerHad) {
    FakeRegistry reg;
    reg.userKey(kPath)["port"] = 2;
    StoredSettings s;
    s.upperBrightColor = 0x123456;
    s.lowerBrightColor = 0x654321;
    LoadSettings(reg, kPath, s);
    EXPECT_EQ(s.Port, 2);
    EXPECT_EQ(s.upperBrightColor, 0x123456u);
    EXPECT_EQ(s.lowerBrightColor, 0x654321u);
}

TEST(LoadSettings, StoredNumbersAreAppliedUncheckedExceptPortAndMinimumSize) {
    struct Case {
        const char* name;
        std::int32_t stored;
        std::int64_t expected;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.stored));
        FakeRegistry reg;
        auto& key = reg.userKey(kPath);
        storeAll(key);
        key[FakeRegistry::lower(c.name)] = c.stored;
        StoredSettings s;
        LoadSettings(reg, kPath, s);
        EXPECT_EQ(field(s, c.name), c.expected);
        EXPECT_EQ(s.lowerBrightColor, 0x444444u) << "reading went on to the end";
    }
}

TEST(SaveSettings, CreatesTheKeyAndWritesAllThirteenInWriteOrder) {
    FakeRegistry reg;
    StoredSettings s = allStored();
    s.SoundFlag = true;
    s.Port = 255;
    s.Alg = -1;
    s.dimColor = Colors::clBtnShadow;
    SaveSettings(reg, kPath, s);
    ASSERT_EQ(reg.opened.size(), 1u);
    EXPECT_TRUE(reg.opened[0].second) << "opened with create";
    EXPECT_EQ(reg.writes, writeOrder());
    EXPECT_EQ(reg.openCount, 0);

    const auto& key = reg.userKey(kPath);
    const auto value = [&](const char* n) { return std::get<std::int32_t>(key.at(n)); };
    EXPECT_EQ(value("sound"), 1);
    EXPECT_EQ(value("port"), 255);
    EXPECT_EQ(value("alg"), -1);
    EXPECT_EQ(value("c3"), static_cast<std::int32_t>(0x80000010u));
    EXPECT_EQ(value("left"), 10);
    EXPECT_EQ(value("filterind"), 4);

    // What was written reads back the same.
    StoredSettings back;
    LoadSettings(reg, kPath, back);
    EXPECT_EQ(back, s);
}

TEST(SaveSettings, SoundStoredAsSevenIsWrittenBackAsOne) {
    FakeRegistry reg;
    auto& key = reg.userKey(kPath);
    storeAll(key);
    key["sound"] = 7;
    StoredSettings s;
    LoadSettings(reg, kPath, s);
    SaveSettings(reg, kPath, s);
    EXPECT_EQ(std::get<std::int32_t>(key.at("sound")), 1);
}

TEST(SaveSettings, FirstRunDefaultsAreWrittenWithTheWindowPosition) {
    FakeRegistry reg;
    StoredSettings s;
    LoadSettings(reg, kPath, s);
    s.Left = 40;
    s.Top = 50;
    SaveSettings(reg, kPath, s);
    const auto& key = reg.userKey(kPath);
    EXPECT_EQ(key.size(), 13u);
    StoredSettings back;
    LoadSettings(reg, kPath, back);
    EXPECT_EQ(back, s);
}

TEST(SaveSettings, RefusedValueRaisesItsNameAndStopsTheWriting) {
    for (std::size_t i = 0; i < writeOrder().size(); ++i) {
        const std::string& name = writeOrder()[i];
        SCOPED_TRACE(name);
        FakeRegistry reg;
        reg.refuseWriteOf = name;
        try {
            SaveSettings(reg, kPath, allStored());
            ADD_FAILURE() << "no error raised";
        } catch (const RaceTimerError& e) {
            EXPECT_EQ(std::string(e.what()), "Failed to set data for '" + name + "'");
        }
        EXPECT_EQ(reg.writes,
                  std::vector<std::string>(writeOrder().begin(), writeOrder().begin() + i));
        EXPECT_EQ(reg.openCount, 0) << "key closed after the failure";
    }
}

TEST(SaveSettings, KeyThatCannotBeOpenedWritesNothingSilently) {
    FakeRegistry reg;
    reg.refuseCreate = true;
    EXPECT_NO_THROW(SaveSettings(reg, kPath, allStored()));
    EXPECT_TRUE(reg.writes.empty());

    FakeRegistry denied;
    storeAll(denied.userKey(kPath));
    denied.denied.insert(FakeRegistry::id(RegistryHive::CurrentUser, kPath));
    EXPECT_NO_THROW(SaveSettings(denied, kPath, StoredSettings{}));
    EXPECT_TRUE(denied.writes.empty());
    StoredSettings s;
    LoadSettings(denied, kPath, s);
    EXPECT_EQ(s, StoredSettings{}) << "a key that cannot be opened is not read either";
}

TEST(LoadFileTypeNames, FallbacksWithoutAnyClassKey) {
    FakeRegistry reg;
    const FileTypeNames names = LoadFileTypeNames(reg);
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
    EXPECT_EQ(order,
              (std::vector<std::string>{"htmlfile", "txtfile", "word.document", "excel.csv"}));
}

TEST(LoadFileTypeNames, NamesFromTheClassesRoot) {
    struct Case {
        const char* what;
        void (*setUp)(FakeRegistry&);
        FileTypeNames expected;
    };
    const Case cases[] = {
        {"all present",
         [](FakeRegistry& r) {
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
        EXPECT_EQ(LoadFileTypeNames(reg), c.expected);
        EXPECT_EQ(reg.openCount, 0);
    }
}
