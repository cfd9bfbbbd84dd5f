#include "recovery/CrashRecovery.h"
#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryLock.h"
#include "recovery/SessionRecovery.h"
#include "reports/FileTestUtil.h"
#include "reports/ProtocolFile.h"
#include "support/FakeBootId.h"
#include "support/FakeWallClock.h"
#include "support/RaceRig.h"
#include "support/RecordingErrorReport.h"
#include "timing/TickAlarm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {
using Rows = std::vector<ProtocolTable::Row>;
constexpr int kYes = YesNoQuestion::kYes;
constexpr int kNo = YesNoQuestion::kNo;
// Long enough for any write of these tests: their disk never hangs.
constexpr std::chrono::seconds kEndWait{30};

const QDateTime kNow(QDate(2026, 5, 1), QTime(9, 30));
// The name a file kept aside at kNow gets.
const char* const kKeptName = "T-2026-05-01-09-30.recovery";

// Copies the texts out of the table, so that they can still be compared when the session that
// owned it is gone.
Rows rowsOf(const ProtocolTable& table) {
    Rows rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.push_back(table.rowTexts(r));
    return rows;
}

// One program session over the race rig, wired as the window wires it: every table change
// reaches the flow, and the calls it posts to the user-interface thread wait in a list until
// the test runs them.
struct Session : RaceRig {
    explicit Session(std::int32_t startTick = 1000) : RaceRig(startTick) {
        QObject::connect(&table, &ProtocolTable::cellChanged, [this] { recovery.stateChanged(); });
        QObject::connect(&table, &ProtocolTable::rowsChanged, [this] { recovery.stateChanged(); });
        QObject::connect(&race, &RaceControl::raceEnded, [this] { recovery.stateChanged(); });
        QObject::connect(&race, &RaceControl::scheduleChanged, [this] { recovery.stateChanged(); });
        QObject::connect(&recovery, &CrashRecovery::tableLoaded, [this] { ++tableLoads; });
        QObject::connect(
            &recovery, &CrashRecovery::restoreEnded,
            [this](const std::optional<ErrorBoxMessage>& box) { boxes.push_back(box); });
        QObject::connect(&recovery, &CrashRecovery::failingChanged, [this] { ++failingChanges; });
    }
    ~Session() { QObject::disconnect(&table, nullptr, nullptr, nullptr); }

    void open(const QString& folder, const std::string& bootId) {
        boot.id = bootId;
        notice = recovery.recoverLastSession(folder, QStringLiteral("T"), &boot);
    }
    void start(const std::string& number) {
        table.selectRow(table.rowCount() - 1);
        box.type(number);
        race.start();
        ticks.advance(1500);
    }
    std::size_t postedCount() {
        const std::lock_guard<std::mutex> guard(postedMutex);
        return posted.size();
    }
    // What the user-interface thread would run next, in order.
    void runPosted() {
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard<std::mutex> guard(postedMutex);
                if (posted.empty())
                    return;
                call = std::move(posted.front());
                posted.erase(posted.begin());
            }
            call();
        }
    }

    ProtocolFileSettings fileSettings;
    FakeWallClock clock{kNow};
    FakeBootId boot;
    RecordingErrorReport errors;
    // What the start-up handed back to be told although nothing failed.
    std::optional<std::string> notice;
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    int tableLoads = 0;
    std::vector<std::optional<ErrorBoxMessage>> boxes;
    int failingChanges = 0;
    CrashRecovery recovery{{
        .table = table,
        .fileSettings = fileSettings,
        .race = race,
        .question = question,
        .clock = clock,
        .errors = errors,
        .post =
            [this](std::function<void()> call) {
                const std::lock_guard<std::mutex> guard(postedMutex);
                posted.push_back(std::move(call));
            },
    }};
};

// An alarm that only remembers where race control asked to be woken.
struct FakeTickAlarm : TickAlarm {
    void setHandler(std::function<void()> due) override { handler = std::move(due); }
    void wakeAt(std::optional<std::int32_t> tick) override { at = tick; }
    std::function<void()> handler;
    std::optional<std::int32_t> at;
};

class CrashRecoveryTest : public TempDirTest {
protected:
    QString folder() const { return path(QStringLiteral("data/racetimer")); }
    QString file() const { return folder() + QStringLiteral("/T.recovery"); }
    QString kept() const { return folder() + QLatin1Char('/') + QLatin1String(kKeptName); }
    // Lists all kinds of entries, not just files, because some cases put a folder in the file's
    // place and that folder must be seen when it is kept aside. The lock file T.recovery.lock does
    // not match the pattern.
    QStringList recoveryFiles() const {
        return QDir(folder()).entryList({QStringLiteral("*.recovery")}, QDir::AllEntries,
                                        QDir::Name);
    }

    // A session of boot "boot-a" that started two competitors, selected the first one and
    // crashed: its file holds what it did.
    struct Crashed {
        std::string bytes;
        Rows rows;
        RaceRecoveryState race;
        int currentRow = 0;
    };
    // The session is destroyed without endSession(), which is what makes it a crash: the file
    // stays behind. Rows, race state and current row are taken from the live session, as the
    // measure for what a restore has to bring back.
    Crashed crashedSession() {
        // A negative start tick, so that the first start() carries the count across zero: -20 +
        // 1500 = 1480.
        Session s(-20);
        s.open(folder(), "boot-a");
        s.start("7");
        s.start("3");
        // start() selects the last row; going back to the first competitor shows that a restore
        // keeps the chosen row, too.
        s.table.selectRow(1);
        s.runPosted();
        s.recovery.flush();
        return {readBytes(file()), rowsOf(s.table), s.race.recoveryState(), s.table.currentRow()};
    }
};

const std::string kRebootNotice =
    "Der Rechner wurde seit der letzten Sitzung neu gestartet. Das Protokoll ist "
    "wiederhergestellt, das Rennen steht auf ENDE: Die Zeiten von Startern, die noch "
    "unterwegs waren, müssen von Hand genommen werden";
} // namespace

TEST_F(CrashRecoveryTest, StartUpOffersTheKeptProtocolOrKeepsTheFileAside) {
    const Session fresh;
    const Rows freshRows = rowsOf(fresh.table);
    const RaceRecoveryState freshRace = fresh.race.recoveryState();

    enum class Left { Nothing, KeptAside, InPlace };
    struct Case {
        const char* what;
        // Lays out the folder; returns the session that runs meanwhile, if any.
        std::function<std::unique_ptr<Session>(const Crashed&)> before;
        std::string boot;
        int answer;
        bool asked;
        // The one error told, "" for none; {kept} stands for the kept file's path.
        std::string error;
        Left left;
        bool restored;
        bool rebooted;
    };
    const std::string keptAt = kept().toStdString();
    const std::string unusable = "Die Wiederherstellungsdatei der letzten Sitzung ";
    const std::string startsEmpty = ". Das Programm beginnt mit einem leeren Protokoll.";
    const std::vector<Case> cases = {
        {"no file",
         [&](const Crashed&) {
             QFile::remove(file());
             return nullptr;
         },
         "boot-a", kYes, false, "", Left::Nothing, false, false},
        {"unreadable: a folder in the file's place",
         [&](const Crashed&) {
             QFile::remove(file());
             QDir().mkpath(file());
             return nullptr;
         },
         "boot-a", kYes, false,
         unusable + "konnte nicht gelesen werden; sie liegt unter " + keptAt + startsEmpty,
         Left::KeptAside, false, false},
        {"garbled",
         [&](const Crashed&) {
             writeBytes(file(), "\x01\x02 kein Protokoll \xFF");
             return nullptr;
         },
         "boot-a", kYes, false,
         unusable + "ist beschädigt; sie liegt unter " + keptAt + startsEmpty, Left::KeptAside,
         false, false},
        {"state cut off",
         [&](const Crashed& c) {
             writeBytes(file(), c.bytes.substr(0, c.bytes.size() - 10));
             return nullptr;
         },
         "boot-a", kYes, false,
         unusable + "ist beschädigt; sie liegt unter " + keptAt + startsEmpty, Left::KeptAside,
         false, false},
        {"Nein keeps it aside", [](const Crashed&) { return nullptr; }, "boot-a", kNo, true, "",
         Left::KeptAside, false, false},
        {"Ja restores, same boot", [](const Crashed&) { return nullptr; }, "boot-a", kYes, true, "",
         Left::InPlace, true, false},
        // Nothing failed: the reboot is handed back as a notice, not reported as an error.
        {"Ja after a reboot", [](const Crashed&) { return nullptr; }, "boot-b", kYes, true, "",
         Left::InPlace, true, true},
        {"Ja with an unknown boot", [](const Crashed&) { return nullptr; }, "", kYes, true, "",
         Left::InPlace, true, true},
        {"a second session holds the lock",
         [&](const Crashed&) {
             // It began without a file to offer, and keeps its own.
             QFile::remove(file());
             auto first = std::make_unique<Session>();
             first->open(folder(), "boot-a");
             writeBytes(file(), "the first session's file");
             return first;
         },
         "boot-a", kYes, false,
         "Eine andere Sitzung von T läuft schon; diese Sitzung legt keine "
         "Wiederherstellungsdatei an.",
         Left::InPlace, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        const Crashed crashed = crashedSession();
        const std::unique_ptr<Session> running = c.before(crashed);
        const std::string before = readBytes(file());

        Session s;
        s.question.answers = {c.answer};
        s.open(folder(), c.boot);

        if (c.asked) {
            ASSERT_EQ(s.question.shown.size(), 1u);
            EXPECT_EQ(s.question.shown[0].question,
                      "Protokoll der letzten Sitzung wiederherstellen?\n"
                      "2 Teilnehmer, davon 2 auf der Strecke.");
            EXPECT_EQ(s.question.shown[0].yesCaption, "Ja");
            EXPECT_EQ(s.question.shown[0].noCaption, "Nein");
            EXPECT_EQ(s.question.shown[0].focus, YesNoQuestion::Focus::Yes);
        } else {
            EXPECT_TRUE(s.question.shown.empty());
        }
        if (c.error.empty()) {
            EXPECT_TRUE(s.errors.texts.empty()) << s.errors.texts[0];
        } else {
            EXPECT_EQ(s.errors.texts, std::vector<std::string>{c.error});
        }
        EXPECT_EQ(s.notice, c.rebooted ? std::optional(kRebootNotice) : std::nullopt);

        switch (c.left) {
        case Left::Nothing:
            EXPECT_TRUE(recoveryFiles().isEmpty()) << recoveryFiles().join(' ').toStdString();
            break;
        case Left::KeptAside:
            EXPECT_EQ(recoveryFiles(), QStringList{QString::fromLatin1(kKeptName)});
            if (!QFileInfo(kept()).isDir()) {
                EXPECT_EQ(readBytes(kept()), before);
            }
            break;
        case Left::InPlace:
            EXPECT_EQ(recoveryFiles(), QStringList{QStringLiteral("T.recovery")});
            EXPECT_EQ(readBytes(file()), before);
            break;
        }

        EXPECT_EQ(s.recovery.fileName(), running ? QString() : file());
        if (c.restored) {
            EXPECT_EQ(rowsOf(s.table), crashed.rows);
            EXPECT_EQ(s.table.currentRow(), crashed.currentRow);
            EXPECT_EQ(s.tableLoads, 1);
            EXPECT_EQ(s.boxes, std::vector<std::optional<ErrorBoxMessage>>{std::nullopt});
            EXPECT_EQ(s.race.recoveryState(), c.rebooted ? kRaceEndedByReboot : crashed.race);
            EXPECT_EQ(s.race.clockRunning(), !c.rebooted);
        } else {
            EXPECT_EQ(rowsOf(s.table), freshRows);
            EXPECT_EQ(s.race.recoveryState(), freshRace);
            EXPECT_EQ(s.tableLoads, 0);
            EXPECT_TRUE(s.boxes.empty());
        }
        // Nothing the start-up itself changed is this session's snapshot.
        EXPECT_EQ(s.postedCount(), 0u);
    }
}

// A lock that cannot be taken may hide a second session that holds it: this one keeps no file,
// leaves the crashed session's file as it is (not offered, not written, not removed at a clean
// end) and says so.
TEST_F(CrashRecoveryTest, ALockThatFailsIsTakenAsHeldElsewhere) {
    struct Case {
        const char* what;
        // Makes the lock fail; returns what undoes it.
        std::function<std::function<void()>()> breakLock;
    };
    const std::vector<Case> cases = {
        {"the lock file cannot be opened",
         [&] {
             // A folder in its place.
             QFile::remove(file() + QStringLiteral(".lock"));
             EXPECT_TRUE(QDir().mkpath(file() + QStringLiteral(".lock")));
             return std::function<void()>([&] { QDir(file() + ".lock").removeRecursively(); });
         }},
        {"the folder has no locks (a network folder)",
         [] {
             const TryLockCall previous = replaceTryLock([](int) { return ENOLCK; });
             return std::function<void()>([previous] { replaceTryLock(previous); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        const Crashed crashed = crashedSession();
        const std::function<void()> undo = c.breakLock();
        {
            Session s;
            s.question.answers = {kYes};
            s.open(folder(), "boot-a");
            EXPECT_TRUE(s.question.shown.empty());
            EXPECT_EQ(s.errors.texts, std::vector<std::string>{
                                          "Die Wiederherstellungsdatei " + file().toStdString() +
                                          " lässt sich nicht sperren, eine andere Sitzung "
                                          "von T könnte sie halten; diese Sitzung legt "
                                          "keine Wiederherstellungsdatei an."});
            EXPECT_TRUE(s.recovery.fileName().isEmpty());
            s.start("9");
            s.runPosted();
            s.recovery.flush();
            s.recovery.endSession(true, kEndWait);
        }
        undo();
        EXPECT_EQ(recoveryFiles(), QStringList{QStringLiteral("T.recovery")});
        EXPECT_EQ(readBytes(file()), crashed.bytes);
    }
}

TEST_F(CrashRecoveryTest, SnapshotsStartAfterTheQuestionOneForEachCommand) {
    Session s;
    s.start("1");
    EXPECT_EQ(s.postedCount(), 0u) << "before the question the file is the last session's";

    s.open(folder(), "boot-a");
    s.start("2");
    // Several cells changed; one snapshot, taken once the command has finished.
    ASSERT_EQ(s.postedCount(), 1u);
    EXPECT_FALSE(s.recovery.upToDate()) << "the command's snapshot still waits";
    // A further change while a snapshot waits posts nothing new: the waiting call takes the state
    // as it is when it runs, so one call covers all changes made until then.
    s.recovery.stateChanged();
    EXPECT_EQ(s.postedCount(), 1u);
    EXPECT_FALSE(QFile::exists(file()));

    s.runPosted();
    s.recovery.flush();
    EXPECT_TRUE(s.recovery.upToDate());
    std::optional<RecoveryState> state = parseRecoveryFile(readBytes(file()));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->bootId, "boot-a");
    EXPECT_EQ(state->race, s.race.recoveryState());
    EXPECT_EQ(state->currentRow, s.table.currentRow());
    // The same file is read a second time as a plain protocol: parseRecoveryFile() gives the boot
    // id, race state and current row, loadProtocolFile() the rows.
    ProtocolTable written;
    ProtocolFileSettings settings;
    ASSERT_TRUE(loadProtocolFile(written, settings, file()).loaded());
    EXPECT_EQ(rowsOf(written), rowsOf(s.table));
    s.runPosted(); // the write's result

    // A change of the race state alone (END) is a snapshot too.
    s.race.endRace();
    // Does no harm if endRace() has already reported the change, since a snapshot that waits is
    // not queued twice.
    s.recovery.stateChanged();
    EXPECT_FALSE(s.recovery.upToDate());
    s.runPosted();
    s.recovery.flush();
    state = parseRecoveryFile(readBytes(file()));
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->race.ended);
    EXPECT_TRUE(s.recovery.upToDate());
}

// The file goes only when the protocol is saved elsewhere and the race does not go on: the
// race clock and the starts of those on the course are in the file only.
// The participant list goes into the file with its load, also when only the names changed, and
// comes back into race control with the protocol, on the same boot and after a reboot alike.
TEST_F(CrashRecoveryTest, ParticipantsComeBackWithTheProtocol) {
    const ParticipantList first(
        {{"7", "Anna Berg", "RSV; Tal", "Damen", "10:00"},
         {"3", "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87", "\"KS\"", "Herren", ""}});
    const ParticipantList renamed({{"7", "Anna Weg", "", "Damen", ""}, {"3", "B", "", "", ""}});
    {
        Session s(-20);
        s.open(folder(), "boot-a");
        s.entry.loadParticipants(first);
        s.start("7");
        s.runPosted();
        s.recovery.flush();
        ASSERT_EQ(parseRecoveryFile(readBytes(file()))->participants.riders(), first);
        // The same numbers: no cell changes, only the riders.
        s.entry.loadParticipants(renamed);
        s.runPosted();
        s.recovery.flush();
        ASSERT_EQ(parseRecoveryFile(readBytes(file()))->participants.riders(), renamed);
        s.entry.loadParticipants(first);
        s.runPosted();
        s.recovery.flush();
    }
    for (const char* boot : {"boot-a", "boot-b"}) {
        SCOPED_TRACE(boot);
        Session s;
        s.question.answers.push_back(kYes);
        s.open(folder(), boot);
        EXPECT_TRUE(s.errors.texts.empty());
        EXPECT_EQ(s.race.participants(), first);
        EXPECT_EQ(s.table.getCell(ProtocolTable::kColNumber, 2), "3");
        s.runPosted();
        s.recovery.flush();
        s.recovery.endSession(false, kEndWait);
    }
}

// "nach Plan": the riders started by the program, a departure at the gate, the crash. On the
// same boot the plan keeps its ticks although the system clock was set meanwhile, the departure
// is back, and the rider whose planned start fell while the program was down is started at his
// planned tick; after a reboot the kept ticks mean nothing and none of it comes back.
TEST_F(CrashRecoveryTest, TheStartScheduleComesBackOnTheSameBootOnly) {
    const ParticipantList riders(
        {{"7", "A", "", "", ""}, {"3", "B", "", "", ""}, {"5", "C", "", "", "09:31:00"}});
    // 09:30:00 at tick 100000: 7 at 09:30:10 (110000), 3 at 09:30:20 (120000), 5 by his own
    // time at 09:31:00 (160000).
    const ScheduleSettings settings{9 * 3600 + 30 * 60 + 10, 10, StartMode::Planned, 5, 5};
    std::vector<PlannedStart> planned;
    {
        Session s(100000);
        FakeTickAlarm alarm;
        s.race.setAlarm(&alarm);
        s.race.setWallClock(&s.clock);
        s.race.setScheduleSettings(settings);
        s.open(folder(), "boot-a");
        s.entry.loadParticipants(riders);
        planned = s.race.plannedStarts();
        ASSERT_EQ(planned.size(), 3U);
        ASSERT_EQ(planned[1].tick, 120000);
        s.ticks.set(110000);
        alarm.handler();
        ASSERT_EQ(s.table.getCell(ProtocolTable::kColTick,
                                  s.table.findRow(ProtocolTable::kColNumber, "7")),
                  "110000");
        s.race.departureAt(109000);
        ASSERT_EQ(s.race.departures().size(), 1U);
        s.ticks.set(115000);
        s.runPosted();
        s.recovery.flush();
        QObject::disconnect(&s.race, nullptr, nullptr, nullptr);
    }
    // The program comes back at tick 125000, the system clock set an hour on meanwhile.
    {
        Session s(125000);
        FakeTickAlarm alarm;
        s.clock.set(kNow.addSecs(3600));
        s.race.setAlarm(&alarm);
        s.race.setWallClock(&s.clock);
        s.race.setScheduleSettings(settings);
        s.question.answers.push_back(kYes);
        s.open(folder(), "boot-a");
        EXPECT_TRUE(s.errors.texts.empty());
        EXPECT_EQ(s.race.startOrder(), (std::vector<std::string>{"7", "3", "5"}));
        EXPECT_EQ(s.race.plannedStarts(), planned);
        ASSERT_EQ(s.race.departures().size(), 1U);
        EXPECT_EQ(s.race.departures()[0], (Departure{"7", 109000, -1000}));
        ASSERT_EQ(alarm.at, std::optional<std::int32_t>(120000)) << "3 is due";
        alarm.handler();
        const int row3 = s.table.findRow(ProtocolTable::kColNumber, "3");
        EXPECT_EQ(s.table.getCell(ProtocolTable::kColTick, row3), "120000");
        EXPECT_EQ(alarm.at, std::optional<std::int32_t>(160000));
        s.runPosted();
        s.recovery.flush();
        const auto file = parseRecoveryFile(readBytes(this->file()));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->schedule, s.race.scheduleRecoveryState()) << "the restored state kept";
        QObject::disconnect(&s.race, nullptr, nullptr, nullptr);
    }
    {
        Session s(5000);
        FakeTickAlarm alarm;
        s.race.setAlarm(&alarm);
        s.race.setWallClock(&s.clock);
        s.race.setScheduleSettings(settings);
        s.question.answers.push_back(kYes);
        s.open(folder(), "boot-b");
        EXPECT_TRUE(s.race.departures().empty());
        ASSERT_TRUE(s.race.scheduleClock());
        EXPECT_EQ(s.race.scheduleClock()->tick, 5000) << "armed anew on this boot";
        EXPECT_EQ(alarm.at, std::nullopt) << "the race stands ended";
        s.recovery.endSession(false, kEndWait);
        QObject::disconnect(&s.race, nullptr, nullptr, nullptr);
    }
}

TEST_F(CrashRecoveryTest, EndOfSessionRemovesTheFileOnlyWhenTheProtocolIsSavedAndNoRaceGoesOn) {
    const struct {
        const char* what;
        bool saved;
        std::function<void(Session&)> race; // after 1 and 2 started
        bool kept;
    } cases[] = {
        {"not saved", false, [](Session&) {}, true},
        {"saved, 1 and 2 out", true, [](Session&) {}, true},
        {"saved, everyone in, race not ended", true,
         [](Session& s) {
             s.table.selectRow(1);
             s.race.stop();
             s.race.stop();
         },
         true},
        {"saved, everyone in, race ended", true,
         [](Session& s) {
             s.table.selectRow(1);
             s.race.stop();
             s.race.stop();
             s.race.endRace();
         },
         false},
        {"saved, ended with a late starter out", true,
         [](Session& s) {
             s.table.selectRow(1);
             s.race.stop();
             s.race.endRace();
             s.table.selectRow(s.table.rowCount() - 1);
             s.race.start();
         },
         true},
        {"saved, reset after the end", true,
         [](Session& s) {
             s.race.endRace();
             s.question.answers = {kYes};
             s.race.reset();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        Session s;
        s.open(folder(), "boot-a");
        s.start("1");
        s.runPosted();
        s.recovery.flush();
        // The last command's snapshot still waits to be taken.
        s.start("2");
        c.race(s);
        s.recovery.endSession(c.saved, kEndWait);
        EXPECT_EQ(QFile::exists(file()), c.kept);
        if (c.kept) {
            const auto state = parseRecoveryFile(readBytes(file()));
            ASSERT_TRUE(state);
            EXPECT_EQ(state->race, s.race.recoveryState()) << "up to date";
            EXPECT_EQ(state->bootId, "boot-a");
            EXPECT_NE(readBytes(file()).find(",2,"), std::string::npos);
        }
        const std::string after = QFile::exists(file()) ? readBytes(file()) : std::string();
        s.runPosted();
        s.start("3");
        EXPECT_EQ(s.postedCount(), 0u) << "no snapshot after the end";
        s.recovery.writeQueuedSnapshot();
        s.recovery.flush();
        EXPECT_EQ(QFile::exists(file()) ? readBytes(file()) : std::string(), after);
        EXPECT_FALSE(s.recovery.upToDate());
    }
}

TEST_F(CrashRecoveryTest, AFailingWriteIsToldOnceWhenItStartsAndOnceWhenItEnds) {
    Session s;
    s.open(folder(), "boot-a");
    // One command with all that follows from it. Without the second runPosted() the checks would
    // look at failing() before the outcome of the write had arrived.
    const auto command = [&](const std::string& number) {
        s.start(number);
        s.runPosted();
        s.recovery.flush();
        s.runPosted(); // the write's result
    };
    // Made after open(), which would otherwise take the folder for an unreadable file of the last
    // session and move it aside.
    QDir().mkpath(file()); // a folder in the file's place cannot be replaced
    command("1");
    EXPECT_TRUE(s.recovery.failing());
    EXPECT_FALSE(s.recovery.upToDate());
    EXPECT_EQ(s.failingChanges, 1);
    command("2");
    // Still 1: a second failure in a row is no change of state.
    EXPECT_EQ(s.failingChanges, 1);
    EXPECT_TRUE(s.errors.texts.empty()) << "shown in the caption, never in a box";

    QDir(file()).removeRecursively();
    command("3");
    EXPECT_FALSE(s.recovery.failing());
    EXPECT_TRUE(s.recovery.upToDate());
    // Three writes were tried, but only two changed the state: one into failing and one out of it,
    // 1 + 1 = 2.
    EXPECT_EQ(s.failingChanges, 2);
    EXPECT_TRUE(parseRecoveryFile(readBytes(file())));
}

TEST_F(CrashRecoveryTest, WithoutAFolderTheSessionKeepsNoFile) {
    Session s;
    s.question.answers = {kYes};
    s.open(QString(), "boot-a");
    s.start("1");
    EXPECT_EQ(s.postedCount(), 0u);
    s.recovery.flush();
    s.recovery.endSession(false, kEndWait);
    EXPECT_TRUE(s.recovery.fileName().isEmpty());
    EXPECT_FALSE(s.recovery.upToDate());
    EXPECT_TRUE(s.question.shown.empty());
    EXPECT_TRUE(s.errors.texts.empty());
}
