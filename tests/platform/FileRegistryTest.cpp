/*
 * Checks a registry store that keeps each key as a Windows-1252 text file of "name=value" lines
 * below a configuration folder. The fixture gives the store a temporary folder; a test either lays
 * down raw bytes and reads them through a key, or writes through a key and compares the file byte
 * for byte. The later tests go through saveSettings and loadSettings, then through the choice of
 * the folder by XDG_CONFIG_HOME, and last through whyNotWritable, whose answer has to match what a
 * real write does. The file-size limit, the signal handler and the environment variable belong to
 * the whole process, so whatever changes them has to put them back before the test goes on.
 */
#include "platform/linux/FileRegistry.h"
#include "base/RaceTimerError.h"
#include "platform/SystemRegistry.h"
#include "settings/SettingsStore.h"
#include "support/AsOrdinaryUser.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {
// The path begins with a backslash, so the header line is the hive's name with the path put
// straight behind it.
const std::string kPath = "\\Software\\racetimer";
const std::string kHeader = "[HKEY_CURRENT_USER\\Software\\racetimer]\n";

std::string readFile(const QString& name) {
    QFile f(name);
    // A file that does not open gives a marker text instead of an empty string, so a comparison
    // tells "no file" from "empty file".
    if (!f.open(QIODevice::ReadOnly))
        return "<cannot open>";
    return f.readAll().toStdString();
}

// Creates the folders above the file too. A failed ASSERT leaves only this helper: the calling
// test is marked as failed but runs on.
void writeFile(const QString& name, const std::string& bytes) {
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// Lowers the file-size limit so that every write past a few bytes fails, also for root.
class FileSizeLimit {
public:
    // A write beyond the limit raises SIGXFSZ, which would end the whole test program; with the
    // signal ignored the write just returns an error. Only the soft limit is lowered, because
    // without root rights a lowered hard limit could not be raised again.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    // The limit goes up before the signal gets its old handler back, so no write can meet the low
    // limit with the signal active again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the limit and the handler a second time, perhaps in the middle of
    // another object's scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool active_ = false;
};

class FileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // Only the temporary folder exists at the start of a test. "config" and "Software" below it
    // are left out on purpose of the fixture, so a first write has to create both.
    QString config() const { return tmp.path() + "/config"; }
    QString file() const { return config() + "/Software/racetimer.reg"; }

    std::unique_ptr<RegistryKey> open(bool create) {
        return reg.openKey(RegistryHive::CurrentUser, kPath, create);
    }

    // The integer stored under "Port" in a file holding the given text.
    std::optional<std::int32_t> portFrom(const std::string& text) {
        writeFile(file(), text);
        const auto key = open(false);
        if (!key) {
            // An empty optional is a valid result of many cases, so a key that does not open must
            // be reported separately or it would pass for a refused value. ASSERT cannot be used
            // here because the function returns a value.
            ADD_FAILURE() << "key did not open";
            return std::nullopt;
        }
        return key->readInteger("Port");
    }

    // Must stay declared before reg: members are initialised in this order, and reg takes its
    // folder from tmp.
    QTemporaryDir tmp;
    FileRegistry reg{tmp.path() + "/config"};
};
} // namespace

// The last part of the path becomes the file name with ".reg" added, the parts before it become
// folders, and a leading backslash makes no difference. A letter outside ASCII stays as it is in
// the file name.
TEST_F(FileRegistryTest, KeyFileFollowsTheRegistryPath) {
    EXPECT_EQ(reg.keyFile(kPath), file());
    EXPECT_EQ(reg.keyFile("Software\\racetimer"), file());
    EXPECT_EQ(reg.keyFile(registryPath("T")), config() + "/Software/T.reg");
    EXPECT_EQ(reg.keyFile(registryPath("Zeit ä")),
              config() + QStringLiteral("/Software/Zeit ä.reg"));
    // Paths that name no file: no part at all, a part "." or "..", or a slash inside a part, which
    // Linux would take for a folder separator. "\..\x", for one, would lead out of the
    // configuration folder. They give an empty file name, and openKey returns null for them even
    // with create set.
    for (const char* bad : {"", "\\", "\\Software\\..", "\\..\\x", "\\Software\\.", "\\a/b"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(reg.keyFile(bad).isEmpty());
        EXPECT_EQ(reg.openKey(RegistryHive::CurrentUser, bad, true), nullptr);
    }
}

// For this hive the create flag changes nothing: openKey returns null either way, and
// loadFileTypeNames then leaves its defaults standing.
TEST_F(FileRegistryTest, ClassesRootHasNoKeysSoFileTypesKeepTheirFallbacks) {
    EXPECT_EQ(reg.openKey(RegistryHive::ClassesRoot, "txtfile", false), nullptr);
    EXPECT_EQ(reg.openKey(RegistryHive::ClassesRoot, "txtfile", true), nullptr);
    EXPECT_EQ(loadFileTypeNames(reg), FileTypeNames{});
}

TEST_F(FileRegistryTest, AbsentKeyOpensOnlyWithCreateAndItsFileAppearsAtTheFirstWrite) {
    EXPECT_EQ(open(false), nullptr);
    auto key = open(true);
    ASSERT_NE(key, nullptr);
    // The new key exists in memory only. Reading from it finds nothing and makes no file; the
    // header and the first value reach the disk together with the first write.
    EXPECT_FALSE(key->readInteger("Port"));
    EXPECT_FALSE(QFile::exists(file()));
    ASSERT_TRUE(key->writeInteger("Port", 4));
    EXPECT_EQ(readFile(file()), kHeader + "Port=dword:00000004\n");
    EXPECT_EQ(key->readInteger("Port"), 4);
    ASSERT_NE(open(false), nullptr);
    // Asked through a newly opened key, so the 4 has to come from the file and not from the key
    // that wrote it.
    EXPECT_EQ(open(false)->readInteger("Port"), 4);
}

TEST_F(FileRegistryTest, TwoProgramNamesKeepSeparateSettings) {
    ASSERT_TRUE(
        reg.openKey(RegistryHive::CurrentUser, registryPath("A"), true)->writeInteger("Port", 1));
    ASSERT_TRUE(
        reg.openKey(RegistryHive::CurrentUser, registryPath("B"), true)->writeInteger("Port", 2));
    EXPECT_EQ(reg.openKey(RegistryHive::CurrentUser, registryPath("A"), false)->readInteger("Port"),
              1);
    EXPECT_EQ(reg.openKey(RegistryHive::CurrentUser, registryPath("B"), false)->readInteger("Port"),
              2);
    // A name that was never written does not open, although two other key files lie in the same
    // folder.
    EXPECT_EQ(reg.openKey(RegistryHive::CurrentUser, registryPath("C"), false), nullptr);
}

TEST_F(FileRegistryTest, OnlyDwordWithEightHexDigitsIsAnInteger) {
    struct Case {
        const char* line;
        std::optional<std::int32_t> expected;
    };
    // Exactly eight hex digits are taken, as the 32 bits of a signed number: 00000104 is 260,
    // FFFFFFFF is -1. The name may be quoted and in any case, and a carriage return at the end of
    // the line is dropped, but a space is not. "-0000001" and " 0000004" are eight characters
    // long, so a parser that checks the length and then lets a number function skip signs and
    // blanks would wrongly accept them.
    const Case cases[] = {
        {"Port=dword:00000004", 4},
        {"Port=dword:00000104", 260},
        {"Port=dword:7fffffff", 0x7fffffff},
        {"Port=dword:80000000", INT32_MIN},
        {"Port=dword:FFFFFFFF", -1},
        {"Port=DWORD:0000000a", 10},
        {"\"Port\"=dword:00000004", 4},
        {"port=dword:00000004", 4},
        {"PORT=dword:00000005", 5},
        {"Port=dword:00000004\r", 4},
        {"Port=dword:100000000", std::nullopt},
        {"Port=dword:0000000000000004", std::nullopt},
        {"Port=dword:0000004", std::nullopt},
        {"Port=dword:", std::nullopt},
        {"Port=dword:0000000g", std::nullopt},
        {"Port=dword:-0000001", std::nullopt},
        {"Port=dword: 0000004", std::nullopt},
        {"Port=dword:00000004 ", std::nullopt},
        {"Port=dword:00000004;x", std::nullopt},
        {"Port=4", std::nullopt},
        {"Port=\"4\"", std::nullopt},
        {"Port=hex:04,00,00,00", std::nullopt},
        {"Port=qword:0000000000000004", std::nullopt},
        {"Port=", std::nullopt},
        {"Port", std::nullopt},
        {"Port =dword:00000004", std::nullopt},
        {"\"Port=dword:00000004", std::nullopt},
        {"Ports=dword:00000004", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case replaces the whole file, so no value of the case before can answer for this
        // one.
        EXPECT_EQ(portFrom(kHeader + c.line + "\n"), c.expected);
    }
}

TEST_F(FileRegistryTest, GarbageLinesAreIgnoredAndKeptWhenWriting) {
    // The length 9 is needed to carry the NUL byte into the string; without it the text would end
    // after "with". The line that follows has an empty name before its "=".
    const std::string garbage = std::string("Windows Registry Editor Version 5.00\n"
                                            "; comment\n"
                                            "\xFF\xFE\x01\x02 binary\n") +
                                std::string("with\0nul\n", 9) + "=dword:00000001\n\n";
    writeFile(file(), garbage + "Alg=dword:00000001\n");
    auto key = open(false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->readInteger("Alg"), 1);
    ASSERT_TRUE(key->writeInteger("Alg", 0));
    ASSERT_TRUE(key->writeInteger("Port", 3));
    // Alg is changed on its own line and Port, which was not there, goes to the end. The
    // unreadable lines come back byte for byte, and no header is added to a file that had none.
    EXPECT_EQ(readFile(file()), garbage + "Alg=dword:00000000\nPort=dword:00000003\n");
}

TEST_F(FileRegistryTest, LastDuplicateWinsAndWritingLeavesOneLine) {
    writeFile(file(), kHeader + "Port=dword:00000001\nX=1\n\"PORT\"=dword:00000002\n");
    auto key = open(true);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->readInteger("Port"), 2);
    ASSERT_TRUE(key->writeInteger("Port", 9));
    // The new value takes the place of the first Port line and the later "PORT" line goes. Had the
    // later one stayed, it would win at the next reading and bring back the 2. "X=1" is no valid
    // value but keeps its place.
    EXPECT_EQ(readFile(file()), kHeader + "Port=dword:00000009\nX=1\n");
}

TEST_F(FileRegistryTest, DefaultValueIsTextOrFails) {
    struct Case {
        std::string body;
        std::optional<std::string> expected;
    };
    // A file without a default value gives an empty text, while one of another type, without its
    // closing quote or with anything after it gives none. The bytes FC, DF and 80 are ü, ß and €
    // in Windows-1252. The literal is split after \xDF because the compiler would take the
    // following "e" for another hex digit.
    const Case cases[] = {
        {"", std::string()},
        {"@=\"\"\n", std::string()},
        {"@=\"Textdatei\"\n", std::string("Textdatei")},
        {"@=\"Gr\xFC\xDF"
         "e \x80\"\n",
         std::string("Grüße €")},
        {"@=\"a \\\"b\\\" c\\\\\"\n", std::string("a \"b\" c\\")},
        {"@=dword:00000001\n", std::nullopt},
        {"@=\"open\n", std::nullopt},
        {"@=\"a\" b\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        writeFile(file(), kHeader + c.body);
        const auto key = open(false);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->readDefaultText(), c.expected);
    }
}

// A text value: quoted in Windows-1252 where that holds it on one line, else as its UTF-16 bytes;
// either way it reads back as it was written.
TEST_F(FileRegistryTest, TextValuesKeepEveryCharacter) {
    struct Case {
        std::string text;
        std::string line;
    };
    // One character that does not fit turns the whole value into bytes, low byte first and with a
    // closing zero: "A" and U+0141 become 41,00,41,01,00,00. A line break would fit into
    // Windows-1252 but would cut the line in two, so it goes the same way. The last case lies
    // above U+FFFF and takes two units, D83D and DEB4.
    const Case cases[] = {
        {"", "EventName=\"\""},
        {"Stadtlauf M\xC3\xBCnchen \xE2\x82\xAC", "EventName=\"Stadtlauf M\xFCnchen \x80\""},
        {"a \"b\" c\\", "EventName=\"a \\\"b\\\" c\\\\\""},
        {"A\xC5\x81", "EventName=hex(1):41,00,41,01,00,00"},
        {"x\ny", "EventName=hex(1):78,00,0a,00,79,00,00,00"},
        {"\xF0\x9F\x9A\xB4", "EventName=hex(1):3d,d8,b4,de,00,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this the key would start from the file of the case before, and a value could be
        // read that this case never wrote.
        QFile::remove(file());
        auto key = open(true);
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(key->writeText("EventName", c.text));
        EXPECT_EQ(readFile(file()), kHeader + c.line + "\n");
        EXPECT_EQ(key->readText("EventName"), c.text);
        EXPECT_EQ(open(false)->readText("eventname"), c.text) << "from the file, any case";
    }
}

TEST_F(FileRegistryTest, HandWrittenTextValues) {
    struct Case {
        std::string data;
        std::optional<std::string> expected;
    };
    // Bytes are read in pairs up to the first zero unit: 41,00,00,00,42,00 is "A", and a missing
    // closing zero is allowed. An odd number of bytes, a comma at the end, a digit that is not hex
    // or bytes without commas between them make the whole value unreadable instead of giving a
    // part of it.
    const Case cases[] = {
        {"\"Gr\xFC\xDF"
         "e\"",
         std::string("Grüße")},
        {"HEX(1):41,00,42,00", std::string("AB")},
        {"hex(1):41,00,00,00,42,00", std::string("A")},
        {"hex(1):", std::string()},
        {"hex(1):41,00,42", std::nullopt},
        {"hex(1):41,00,", std::nullopt},
        {"hex(1):4g,00", std::nullopt},
        {"hex(1):4100", std::nullopt},
        {"dword:00000001", std::nullopt},
        {"\"open", std::nullopt},
        {"\"a\" b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        writeFile(file(), kHeader + "EventName=" + c.data + "\n");
        const auto key = open(false);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->readText("EventName"), c.expected);
    }
    writeFile(file(), kHeader);
    // Unlike the default value, which reads as empty text when it is absent, a missing named value
    // gives no result, so a caller can tell it from a stored empty text.
    EXPECT_EQ(open(false)->readText("EventName"), std::nullopt) << "missing";
}

// The file is Windows-1252, the key's name in its header too; the file is named as the header
// names the key, so a letter Windows-1252 lacks is '?' in both.
TEST_F(FileRegistryTest, KeyNameIsWindows1252InTheFile) {
    auto key = reg.openKey(RegistryHive::CurrentUser, registryPath("Zeit ä Ω"), true);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->writeInteger("Port", 3));
    EXPECT_EQ(readFile(config() + QStringLiteral("/Software/Zeit ä ?.reg")),
              "[HKEY_CURRENT_USER\\Software\\Zeit \xE4 ?]\nPort=dword:00000003\n");
    // The original name with its Ω still finds the file, because opening replaces the letter in
    // the same way as writing did.
    EXPECT_EQ(reg.openKey(RegistryHive::CurrentUser, registryPath("Zeit ä Ω"), false)
                  ->readInteger("Port"),
              3);
}

TEST_F(FileRegistryTest, FailedWriteLeavesTheOldFileWhole) {
    const std::string old = kHeader + "Port=dword:00000004\nAlg=dword:00000001\n";
    writeFile(file(), old);
    auto key = open(true);
    ASSERT_NE(key, nullptr);
    {
        // Eight bytes are fewer than the header alone, so the write breaks off early. The limit
        // ends with this block, before the file is read back and written again.
        FileSizeLimit limit(8);
        if (!limit.active())
            GTEST_SKIP() << "cannot lower the file-size limit";
        EXPECT_FALSE(key->writeInteger("Port", 7));
    }
    EXPECT_EQ(readFile(file()), old);
    EXPECT_EQ(key->readInteger("Port"), 4) << "the key keeps what the file holds";
    // Hidden files are listed as well, since a temporary file may well have a name that begins
    // with a dot.
    EXPECT_EQ(QDir(config() + "/Software").entryList(QDir::Files | QDir::Hidden),
              QStringList{"racetimer.reg"})
        << "no temporary file left behind";

    // The same key must still be usable after a failed write, and its next write must bring the
    // values it had kept, here Alg, along with the new one.
    ASSERT_TRUE(key->writeInteger("Port", 7));
    EXPECT_EQ(readFile(file()), kHeader + "Port=dword:00000007\nAlg=dword:00000001\n");
    EXPECT_EQ(QDir(config() + "/Software").entryList(QDir::Files | QDir::Hidden),
              QStringList{"racetimer.reg"});
}

TEST_F(FileRegistryTest, ShutdownWriteThatFailsMidwayKeepsTheFileReadable) {
    StoredSettings s;
    s.left = 1;
    s.top = 2;
    saveSettings(reg, kPath, s);
    const std::string before = readFile(file());
    s.port = 5;
    {
        FileSizeLimit limit(8);
        if (!limit.active())
            GTEST_SKIP() << "cannot lower the file-size limit";
        try {
            saveSettings(reg, kPath, s);
            ADD_FAILURE() << "no error raised";
        } catch (const RaceTimerError& e) {
            // Only the port has changed, yet the error names "Left": saving writes the values one
            // after the other, starting with Left whether it changed or not, and stops with an
            // error at the first one that fails.
            EXPECT_STREQ(e.what(), "Failed to set data for 'Left'");
        }
    }
    EXPECT_EQ(readFile(file()), before);
}

// The configuration folder is a plain file here, which stops root as well as anyone else.
TEST_F(FileRegistryTest, UnusableConfigFolderReadsNothingAndFailsAtTheFirstWrite) {
    writeFile(config(), "not a folder");
    EXPECT_EQ(open(false), nullptr);
    auto key = open(true);
    // The key file counts as absent, not as unreadable, so create still yields a key; the obstacle
    // shows only when the write tries to make the folder.
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->writeInteger("Port", 1));

    StoredSettings s;
    // Loading reports no error for a key that does not open and leaves the settings at their
    // defaults. Saving does raise one, at its first value.
    loadSettings(reg, kPath, s);
    EXPECT_EQ(s, StoredSettings{});
    try {
        saveSettings(reg, kPath, s);
        ADD_FAILURE() << "no error raised";
    } catch (const RaceTimerError& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Left'");
    }
    EXPECT_EQ(readFile(config()), "not a folder");
}

TEST_F(FileRegistryTest, UnreadableFolderWithoutRootRights) {
    // Permission bits do not hold root back, so the steps below mean something only for an
    // ordinary user.
    if (rerunAsOrdinaryUser())
        return;
    const QString folder = config() + "/Software";
    writeFile(file(), kHeader + "Port=dword:00000004\n");
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions{}));
    EXPECT_EQ(open(false), nullptr);
    StoredSettings s;
    loadSettings(reg, kPath, s);
    EXPECT_EQ(s, StoredSettings{});
    EXPECT_THROW(saveSettings(reg, kPath, s), RaceTimerError);
    // The rights have to come back before the file can be compared, and also so that the temporary
    // folder can be removed at the end.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    EXPECT_EQ(readFile(file()), kHeader + "Port=dword:00000004\n");
}

// A key file that exists but cannot be read is neither read nor overwritten.
TEST_F(FileRegistryTest, KeyFileThatCannotBeReadIsLeftAlone) {
    // Makes a folder with the key file's name: something that exists but can never be read as a
    // file.
    ASSERT_TRUE(QDir().mkpath(file()));
    EXPECT_EQ(open(false), nullptr);
    EXPECT_EQ(open(true), nullptr);
    // A key that does not open is passed over by saveSettings without an error; only a failed
    // write raises one. Settings are then silently not saved, which is why whyNotWritable covers
    // this case.
    EXPECT_NO_THROW(saveSettings(reg, kPath, StoredSettings{}));
    EXPECT_TRUE(QFileInfo(file()).isDir());
}

// Opening a FIFO would wait for a writer at start-up, before the window shows.
TEST_F(FileRegistryTest, KeyFileThatIsAFifoIsNeitherOpenedNorOverwritten) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file()).path()));
    makeFifo(file());
    EXPECT_EQ(readWithoutHanging(file(), [&] { return open(false); }), nullptr);
    EXPECT_EQ(readWithoutHanging(file(), [&] { return open(true); }), nullptr);
    // Asked directly and not through the helper used above, so a whyNotWritable that waited for a
    // writer would hang the test here.
    EXPECT_EQ(reg.whyNotWritable(kPath),
              "die Datei " + file().toStdString() + " kann nicht gelesen werden");
    // Still no ordinary file: a store that writes a new file and renames it over the old name
    // would have replaced the FIFO.
    EXPECT_FALSE(QFileInfo(file()).isFile());
}

TEST_F(FileRegistryTest, SettingsFileAfterShutdownHoldsAllValuesInWriteOrder) {
    StoredSettings s;
    s.left = -8;
    s.top = 30;
    s.polarity = -1;
    s.leadingZeroColor = Colors::ButtonShadow;
    s.startLine = 3;
    s.startPolarity = 1;
    s.livePort = 8765;
    s.finishAssign = true;
    s.firstStart = 36000;
    s.startMode = 1;
    saveSettings(reg, kPath, s);
    // Negative numbers are stored as their 32 bits, so -8 is fffffff8 and the polarity -1 is
    // ffffffff. 36000 is 8ca0 and 8765 is 223d. The values not set above appear with their
    // defaults, so a changed default or a changed order of writing shows up here.
    EXPECT_EQ(readFile(file()), kHeader + "Left=dword:fffffff8\n"
                                          "Top=dword:0000001e\n"
                                          "Width=dword:00000318\n"
                                          "Height=dword:00000188\n"
                                          "Sound=dword:00000001\n"
                                          "Port=dword:00000000\n"
                                          "Alg=dword:ffffffff\n"
                                          "C1=dword:00000000\n"
                                          "C2=dword:0000ffff\n"
                                          "C3=dword:80000010\n"
                                          "Acc=dword:00000002\n"
                                          "C4=dword:0000ff00\n"
                                          "FilterInd=dword:00000002\n"
                                          "StartLine=dword:00000003\n"
                                          "StartPolarity=dword:00000001\n"
                                          "LivePort=dword:0000223d\n"
                                          "FinishAssign=dword:00000001\n"
                                          "EventName=\"\"\n"
                                          "FirstStart=dword:00008ca0\n"
                                          "StartInterval=dword:00000000\n"
                                          "StartMode=dword:00000001\n"
                                          "StartWindowBefore=dword:00000005\n"
                                          "StartWindowAfter=dword:00000005\n");
    StoredSettings back;
    loadSettings(reg, kPath, back);
    EXPECT_EQ(back, s);
}

TEST_F(FileRegistryTest, HandEditedSettingsFile) {
    // The lines stand in another order than saveSettings writes them. What counts for loading is
    // the order in which it asks for the values, not their place in the file.
    writeFile(file(), kHeader + "Port=dword:00000104\n"
                                "Alg=dword:00000001\n"
                                "Left=dword:00000064\n"
                                "Top=dword:000000c8\n"
                                "Width=dword:000001f4\n"
                                "Height=dword:000003e8\n"
                                "Sound=dword:00000007\n"
                                "C1=dword:00000011\n"
                                "C3=dword:00000033\n"
                                "Acc=dword:00000000\n"
                                "C4=dword:00000044\n"
                                "FilterInd=dword:00000003\n");
    StoredSettings s;
    loadSettings(reg, kPath, s);
    // Stored numbers are brought into range while loading: port 260 (hex 104) comes back as 4, its
    // low byte, and width 500 as 792, while height 1000 stays. Any sound value but zero, here 7,
    // counts as on.
    EXPECT_EQ(s.port, 4);
    EXPECT_EQ(s.polarity, 1);
    EXPECT_EQ(s.left, 100);
    EXPECT_EQ(s.top, 200);
    EXPECT_EQ(s.width, 792);
    EXPECT_EQ(s.height, 1000);
    EXPECT_TRUE(s.sound);
    EXPECT_EQ(s.backgroundColor, 0x11u);
    // "C2" is missing: it and everything after keep their defaults.
    EXPECT_EQ(s.raceClockColor, Colors::Yellow);
    EXPECT_EQ(s.leadingZeroColor, Colors::DarkGray);
    EXPECT_EQ(s.accuracy, 2);
    EXPECT_EQ(s.competitorClockColor, Colors::Lime);
    EXPECT_EQ(s.filterIndex, 2);

    saveSettings(reg, kPath, s);
    const std::string text = readFile(file());
    // The line break in front makes the search match a whole name; "Port=" alone would also be
    // found inside "LivePort=". Saving writes the corrected numbers and adds the missing C2, so
    // the file is complete for the next loading.
    EXPECT_NE(text.find("\nSound=dword:00000001\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPort=dword:00000004\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nWidth=dword:00000318\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nC2=dword:0000ffff\n"), std::string::npos) << text;
    StoredSettings back;
    loadSettings(reg, kPath, back);
    EXPECT_EQ(back, s);
}

TEST_F(FileRegistryTest, FirstRunThroughTheRealFile) {
    StoredSettings s;
    loadSettings(reg, kPath, s);
    EXPECT_EQ(s, StoredSettings{});
    EXPECT_FALSE(QFile::exists(file())) << "reading creates nothing";
    s.left = 0;
    s.top = 0;
    saveSettings(reg, kPath, s);
    StoredSettings back;
    loadSettings(reg, kPath, back);
    EXPECT_EQ(back, s);
}

TEST(FileRegistryConfigDir, FollowsXdgConfigHome) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty result both for an unset and for an empty variable, so this flag
    // decides whether to restore it or remove it again.
    const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", tmp.path().toLocal8Bit());
    const QString dir = FileRegistry::userConfigDir();
    // Restored before the first check, so that a failing test cannot leave its temporary folder to
    // the tests after it.
    if (had)
        qputenv("XDG_CONFIG_HOME", old);
    else
        qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(dir, tmp.path());
}

// The program's registry is the settings file below the user's configuration folder.
TEST(FileRegistryConfigDir, TheSystemRegistryKeepsTheSettingsInTheUsersFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", tmp.path().toLocal8Bit());
    // The variable is put back before the key is opened, and the write still has to land in the
    // temporary folder. The registry must therefore settle on its folder when it is made, not at
    // each opening.
    const std::unique_ptr<Registry> registry = makeSystemRegistry();
    if (had)
        qputenv("XDG_CONFIG_HOME", old);
    else
        qunsetenv("XDG_CONFIG_HOME");
    ASSERT_NE(registry, nullptr);
    const auto key = registry->openKey(RegistryHive::CurrentUser, kPath, true);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->writeInteger("Port", 4));
    EXPECT_EQ(readFile(tmp.path() + "/Software/racetimer.reg"), kHeader + "Port=dword:00000004\n");
}

// What the start-up is told about a settings file that the close could not write; asking
// creates and changes nothing.
TEST_F(FileRegistryTest, WhyNotWritableNamesTheFileOrFolderInTheWay) {
    struct Case {
        const char* what;
        // Lays out the case below root; returns what whyNotWritable should say.
        std::function<std::optional<std::string>(const QString& root)> arrange;
    };
    // The messages name the key's folder even where the obstacle lies one level higher, as with a
    // plain file in place of "config".
    const auto folderOf = [](const QString& root) {
        return (root + "/config/Software").toStdString();
    };
    const std::vector<Case> cases{
        {"first run, nothing there yet", [](const QString&) { return std::nullopt; }},
        {"file there",
         [](const QString& root) -> std::optional<std::string> {
             writeFile(root + "/config/Software/racetimer.reg", kHeader);
             return std::nullopt;
         }},
        {"folder there, no file",
         [](const QString& root) -> std::optional<std::string> {
             QDir().mkpath(root + "/config/Software");
             return std::nullopt;
         }},
        {"a file where the configuration folder belongs",
         [&](const QString& root) -> std::optional<std::string> {
             writeFile(root + "/config", "not a folder");
             return "der Ordner " + folderOf(root) + " kann nicht angelegt werden";
         }},
        {"a file where the key's folder belongs",
         [&](const QString& root) -> std::optional<std::string> {
             writeFile(root + "/config/Software", "not a folder");
             return "in den Ordner " + folderOf(root) + " kann nicht geschrieben werden";
         }},
        {"a folder where the key file belongs",
         [](const QString& root) -> std::optional<std::string> {
             QDir().mkpath(root + "/config/Software/racetimer.reg");
             return "die Datei " + (root + "/config/Software/racetimer.reg").toStdString() +
                    " kann nicht gelesen werden";
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases need a file and a folder at the same path, so each one gets a root of its own.
        const QString root = tmp.path() + "/case" + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(root));
        // Made before the case is laid out, so the answer has to come from the disk at the time of
        // asking.
        FileRegistry store(root + "/config");
        const std::optional<std::string> why = c.arrange(root);
        // Lists every path below the root, hidden ones too, so that a file created just to try out
        // the folder would be noticed. It is sorted because the iterator promises no order.
        const auto tree = [&root] {
            QStringList all;
            for (QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                 QDirIterator::Subdirectories);
                 it.hasNext();)
                all << it.next();
            all.sort();
            return all;
        };
        const QStringList before = tree();
        EXPECT_EQ(store.whyNotWritable(kPath), why);
        EXPECT_EQ(tree(), before);
        // What it says agrees with what a write at the close does.
        auto key = store.openKey(RegistryHive::CurrentUser, kPath, true);
        // A reason must be given exactly when no key opens or its write fails. The write changes
        // the tree, so it has to come after the comparison above; a null key is checked first
        // because a folder in the file's place yields none.
        EXPECT_EQ(why.has_value(), !key || !key->writeInteger("Port", 1));
    }
}

TEST_F(FileRegistryTest, WhyNotWritableNamesAReadOnlyFileWithoutRootRights) {
    if (rerunAsOrdinaryUser())
        return;
    writeFile(file(), kHeader + "Port=dword:00000004\n");
    ASSERT_TRUE(QFile::setPermissions(file(), QFileDevice::ReadOwner));
    EXPECT_EQ(reg.whyNotWritable(kPath),
              "die Datei " + file().toStdString() + " ist schreibgeschützt");
    // The folder is still writable here, so Linux would allow a new file to be renamed over the
    // protected one. The file's own write protection has to stop the save all the same.
    EXPECT_THROW(saveSettings(reg, kPath, StoredSettings{}), RaceTimerError);
    const QString folder = config() + "/Software";
    ASSERT_TRUE(QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Now the other way round: the file may be written but its folder takes no new files. That
    // alone counts as not writable, and the message names the folder instead of the file.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(reg.whyNotWritable(kPath),
              "in den Ordner " + folder.toStdString() + " kann nicht geschrieben werden");
    // Without the write right on the folder the temporary tree could not be deleted when the test
    // ends.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
}
