#include "base/StrictInt.h"
#include "display/TimeText.h"
#include "platform/SystemTickCounter.h"
#include "reports/ProtocolFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// SIGKILL at random moments while the real window times a race; after every restart with "Ja"
// the restored protocol must be the protocol as it stood after some command of the killed run
// (never a later command without an earlier one), hold every command the run had seen written
// to the recovery file ("DURABLE" in its log), and competitors who were running at a kill must
// get, when stopped later, the time they would have got without it (within 10 ms). How far the
// file lagged behind at the kills is measured and printed, not demanded: that is the disk's pace.
// The race journal of every race must be whole: one header per file, only complete lines, the
// commands in the order they were given, none twice, every command it was seen to hold
// ("DURABLE") still there, and every command of the run that ended normally.
// RACETIMER_KILLTEST_KILLS (default 20) and RACETIMER_KILLTEST_COMPETITORS (default 500) make a
// longer or shorter run; RACETIMER_KILLTEST_KEEP=1 keeps the race folders with their logs.

namespace {
constexpr std::int32_t kToleranceMs = 10;
// How long before a kill a command counts as long done (reported, not demanded: the disk sets it).
constexpr std::int32_t kLongDoneMs = 200;
const char* const kTitle = "killtest_harness";

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

struct Command {
    bool start = false;
    int number = 0;
    std::int32_t tick = 0; // START: the start tick; STOP: the stop tick
    std::int32_t ms = 0;   // STOP: the time the protocol got
};

struct Row {
    std::string time; // "Zeit"; empty while running
    std::string tick; // start tick while running, the time in ms once finished
};
using Protocol = std::map<int, Row>;

struct RunLog {
    bool began = false;
    bool asked = false;
    bool restoredSeen = false;
    bool finished = false;
    bool ended = false;
    bool alreadyDone = false;
    std::size_t durable = 0; // the commands the recovery file was seen to hold
    Protocol restored;
    std::vector<Command> commands;
    std::vector<std::string> errors;
};

std::vector<std::string> splitOn(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!line.empty() && line.back() == sep)
        parts.emplace_back();
    return parts;
}

// A killed run may end in a cut line; it is dropped like a command that never completed.
RunLog readLog(const QString& path) {
    RunLog log;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return log;
    const std::string text = f.readAll().toStdString();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof() && !text.empty() && text.back() != '\n')
            break;
        if (line == "BEGIN") {
            log.began = true;
        } else if (line.rfind("QUESTION ", 0) == 0) {
            log.asked = true;
        } else if (line.rfind("STATE ", 0) == 0) {
            // The restored rows are complete only with the line that follows them.
            log.restoredSeen = true;
        } else if (line.rfind("ROW\t", 0) == 0) {
            const auto f4 = splitOn(line, '\t');
            const auto n = f4.size() == 4 ? tryStrToInt(f4[1]) : std::nullopt;
            if (n && !f4[3].empty())
                log.restored[*n] = {f4[2], f4[3]};
        } else if (line.rfind("START ", 0) == 0 || line.rfind("STOP ", 0) == 0) {
            const auto f = splitOn(line, ' ');
            Command c;
            c.start = f[0] == "START";
            c.number = strToInt(f.at(1));
            c.tick = strToInt(f.at(2));
            if (!c.start)
                c.ms = strToInt(f.at(3));
            log.commands.push_back(c);
        } else if (line.rfind("DURABLE ", 0) == 0) {
            log.durable = static_cast<std::size_t>(strToInt(line.substr(8)));
        } else if (line == "END") {
            log.ended = true;
        } else if (line == "FINISHED") {
            log.finished = true;
        } else if (line == "ALREADY_DONE") {
            log.alreadyDone = true;
        } else if (line.rfind("ERROR", 0) == 0) {
            log.errors.push_back(line);
        }
    }
    return log;
}

struct Figures {
    int races = 0;
    int runs = 0;
    int kills = 0;
    int commands = 0;
    int checkedDurable = 0; // seen written to the recovery file before a kill
    int lost = 0;           // ... and missing after the restore
    int outOfOrder = 0;     // missing while a later command of the same run is there
    int lateKept = 0;       // not yet seen written at the kill, restored all the same
    int lateLost = 0;       // not yet seen written at the kill, not restored
    int shutdownKills = 0;  // killed in the normal shutdown after the recovery file was removed
    int doneLongBefore = 0; // done at least kLongDoneMs before a kill
    int doneLongBeforeLost = 0;
    int wrong = 0;
    int unlogged = 0;      // restored commands the kill cut off before their log line
    int runningAtKill = 0; // restored as running
    int stoppedAfterRestore = 0;
    std::int32_t maxDeviation = 0;
    std::int64_t maxLostAgeMs = 0; // the oldest command not restored, before its kill
    int journalLines = 0;
    int journalMissing = 0;  // logged, not seen journaled at a kill, and not in the journal
    int journalUnlogged = 0; // journaled, cut off by the kill before their log line
};

// One field list per line of a journal file; quoted fields may hold the separator.
std::vector<std::string> journalFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The harness's environment: its own home, runtime folder and log, offscreen, "Ja" to the
// recovery question.
QProcessEnvironment harnessEnvironment(const QString& home, const QString& runtime,
                                       const QString& logPath) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        env.remove(QString::fromLatin1(xdg));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("RACETIMER_KILLTEST_LOG"), logPath);
    env.insert(QStringLiteral("RACETIMER_KILLTEST_ANSWER"), QStringLiteral("Ja"));
    return env;
}

// The log's lines that begin with a word, the word cut off.
std::vector<std::string> logLines(const QString& path, const std::string& word) {
    QFile f(path);
    std::vector<std::string> lines;
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    std::istringstream in(f.readAll().toStdString());
    std::string line;
    while (std::getline(in, line))
        if (line == word || line.rfind(word + " ", 0) == 0)
            lines.push_back(line.size() > word.size() ? line.substr(word.size() + 1) : "");
    return lines;
}

class KillTestDriver {
public:
    KillTestDriver(int kills, int competitors, unsigned seed)
        : targetKills_(kills), competitors_(competitors), rng_(seed) {}

    void run() {
        while (figures_.kills < targetKills_ || figures_.races == 0)
            runRace();
    }
    const Figures& figures() const { return figures_; }

private:
    void runRace() {
        ++figures_.races;
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // For a look at the logs after a failure.
        if (envInt("RACETIMER_KILLTEST_KEEP", 0)) {
            dir.setAutoRemove(false);
            std::printf("kill test race folder: %s\n", qPrintable(dir.path()));
        }
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString work = dir.filePath(QStringLiteral("work"));
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        for (const QString& d : {home, work, runtime})
            QDir().mkpath(d);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        std::map<int, std::int32_t> startTick;
        std::map<int, int> startRun;
        journalExpected_.clear();
        for (int run = 0;; ++run) {
            ++figures_.runs;
            const QString logPath = work + QStringLiteral("/run-%1.log").arg(run);
            QProcess p;
            QProcessEnvironment env = harnessEnvironment(home, runtime, logPath);
            env.insert(QStringLiteral("RACETIMER_KILLTEST_SEED"), QString::number(rng_()));
            env.insert(QStringLiteral("RACETIMER_KILLTEST_COMPETITORS"),
                       QString::number(competitors_));
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(work);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QStringLiteral(KILLTEST_HARNESS), {});
            ASSERT_TRUE(p.waitForStarted(10000));

            const bool killing = figures_.kills < targetKills_;
            const int delay =
                killing ? std::uniform_int_distribution<int>(100, 1500)(rng_) : 300000;
            bool killed = false;
            std::int32_t killTick = 0;
            if (!p.waitForFinished(delay)) {
                ASSERT_TRUE(killing) << "the last run did not finish the race";
                killTick = SystemTickCounter().now();
                p.kill(); // SIGKILL
                ASSERT_TRUE(p.waitForFinished(10000));
                killed = true;
                ++figures_.kills;
            }

            const RunLog log = readLog(logPath);
            EXPECT_TRUE(log.errors.empty()) << log.errors.front();
            if (!log.restoredSeen) {
                // Killed before the window was up: the next run must find what this one found.
                ASSERT_TRUE(killed) << "the harness ended before its window was up";
                continue;
            }
            checkRestore(log, run);
            figures_.commands += static_cast<int>(log.commands.size());
            checkTimes(log, run, startTick, startRun);
            for (std::size_t i = 0; i < log.commands.size(); ++i)
                journalExpected_.push_back({log.commands[i], !killed || i < log.durable});

            if (!killed) {
                EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(p.exitCode(), 0);
                EXPECT_TRUE(log.finished || log.alreadyDone);
                checkFinalProtocol(work + "/" + kTitle + ".txt", home);
                checkJournal(home + "/.local/share/racetimer/journal", figures_.kills);
                return;
            }
            lastRun_ = log;
            lastKillTick_ = killTick;
            haveKill_ = true;
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

    // The protocol a run starts with against the killed run before it: what that run began
    // with, changed by the commands it logged.
    void checkRestore(const RunLog& now, int run) {
        if (!haveKill_ || run == 0) {
            EXPECT_TRUE(now.restored.empty()) << "a fresh race restores nothing";
            return;
        }
        const RunLog& before = lastRun_;
        const std::int32_t killTick = lastKillTick_;
        haveKill_ = false;

        if (before.ended && !now.asked) {
            // Killed in the normal shutdown after the autosave had taken the protocol over and
            // the recovery file was removed; the run that follows checks the autosave.
            ++figures_.shutdownKills;
            EXPECT_TRUE(now.alreadyDone) << "run " << run;
            return;
        }
        if (!before.restored.empty() || before.durable > 0) {
            EXPECT_TRUE(now.asked) << "run " << run << " was not asked to restore";
        }

        // Every restored row is explained by what the killed run began with or logged.
        const int unloggedBefore = figures_.unlogged;
        for (const auto& [number, row] : now.restored) {
            if (row.time.empty())
                ++figures_.runningAtKill;
            bool explained = false;
            const auto old = before.restored.find(number);
            if (old != before.restored.end())
                explained = old->second.time == row.time && old->second.tick == row.tick;
            for (const Command& c : before.commands) {
                if (c.number != number)
                    continue;
                if (c.start)
                    explained = explained || (row.time.empty() && row.tick == intToStr(c.tick));
                else
                    explained = explained ||
                                (row.time == formatTime(c.ms, 2) && row.tick == intToStr(c.ms));
            }
            if (explained)
                continue;
            // The kill may cut one command off between its completion and its log line: a new
            // START, or a STOP of someone who was running.
            const bool wasRunning = old == before.restored.end() || old->second.time.empty();
            if (wasRunning && figures_.unlogged == unloggedBefore) {
                ++figures_.unlogged;
            } else {
                ++figures_.wrong;
                ADD_FAILURE() << "run " << run << ": competitor " << number << " restored as '"
                              << row.time << "' " << row.tick;
            }
        }
        // Nothing the killed run began with is lost.
        for (const auto& [number, row] : before.restored) {
            if (!now.restored.count(number)) {
                ++figures_.lost;
                ADD_FAILURE() << "run " << run << ": competitor " << number << " lost";
            }
        }
        // Every command the file was seen to hold is there, and none is missing while a later one
        // is there: the file always holds the protocol as it stood at one moment.
        std::optional<std::size_t> firstMissing;
        for (std::size_t i = 0; i < before.commands.size(); ++i) {
            const Command& c = before.commands[i];
            const auto row = now.restored.find(c.number);
            bool kept = false;
            if (row != now.restored.end()) {
                // A competitor restored with a time was started, whichever STOP gave the time:
                // the check of the rows above covers that.
                kept = c.start ? (!row->second.time.empty() || row->second.tick == intToStr(c.tick))
                               : (row->second.time == formatTime(c.ms, 2) &&
                                  row->second.tick == intToStr(c.ms));
            }
            const char* what = c.start ? "START " : "STOP ";
            if (tickDiff(killTick, c.tick) >= kLongDoneMs) {
                ++figures_.doneLongBefore;
                figures_.doneLongBeforeLost += kept ? 0 : 1;
            }
            if (i < before.durable) {
                ++figures_.checkedDurable;
                if (!kept) {
                    ++figures_.lost;
                    ADD_FAILURE() << "run " << run << ": " << what << c.number
                                  << " was in the recovery file and is lost";
                }
            } else if (kept) {
                ++figures_.lateKept;
            } else {
                ++figures_.lateLost;
                figures_.maxLostAgeMs =
                    std::max<std::int64_t>(figures_.maxLostAgeMs, tickDiff(killTick, c.tick));
            }
            if (!kept && !firstMissing)
                firstMissing = i;
            if (kept && firstMissing) {
                ++figures_.outOfOrder;
                ADD_FAILURE() << "run " << run << ": " << what << c.number
                              << " is restored, but command " << *firstMissing
                              << " before it is not";
            }
        }
    }

    // Every STOP gives stop tick minus the competitor's logged start tick, also when a kill and a
    // restore came between the two.
    void checkTimes(const RunLog& log, int run, std::map<int, std::int32_t>& startTick,
                    std::map<int, int>& startRun) {
        for (const auto& [number, row] : log.restored) {
            // Commands whose log line the kill cut off.
            if (row.time.empty() && !startTick.count(number)) {
                startTick[number] = strToInt(row.tick);
                startRun[number] = run - 1;
            }
            if (!row.time.empty() && !lastStopMs_.count(number))
                lastStopMs_[number] = strToInt(row.tick);
        }
        for (const Command& c : log.commands) {
            if (c.start) {
                startTick[c.number] = c.tick;
                startRun[c.number] = run;
                continue;
            }
            if (!startTick.count(c.number)) {
                ADD_FAILURE() << "STOP of " << c.number << " who never started";
                continue;
            }
            const std::int32_t expected = tickDiff(c.tick, startTick[c.number]);
            const std::int32_t deviation = std::abs(c.ms - expected);
            if (deviation > kToleranceMs) {
                ++figures_.wrong;
                ADD_FAILURE() << "competitor " << c.number << " got " << c.ms << " ms, expected "
                              << expected;
            }
            if (startRun[c.number] < run) {
                ++figures_.stoppedAfterRestore;
                figures_.maxDeviation = std::max(figures_.maxDeviation, deviation);
            }
            lastStopMs_[c.number] = c.ms;
        }
    }

    void checkFinalProtocol(const QString& autosave, const QString& home) {
        QFile f(autosave);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << autosave.toStdString();
        const QByteArray bytes = f.readAll();
        const auto content = parseProtocolFile(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        ASSERT_TRUE(content);
        std::map<int, ProtocolTable::Row> rows;
        for (std::size_t r = 1; r < content->rows.size(); ++r)
            if (const auto n = tryStrToInt(content->rows[r][ProtocolTable::kColNumber]))
                rows[*n] = content->rows[r];
        EXPECT_EQ(static_cast<int>(rows.size()), competitors_);
        for (int n = 1; n <= competitors_; ++n) {
            const auto row = rows.find(n);
            ASSERT_NE(row, rows.end()) << n;
            ASSERT_TRUE(lastStopMs_.count(n)) << n << " was never stopped";
            EXPECT_EQ(row->second[ProtocolTable::kColTick], intToStr(lastStopMs_[n])) << n;
            EXPECT_EQ(row->second[ProtocolTable::kColTime], formatTime(lastStopMs_[n], 2)) << n;
        }
        EXPECT_FALSE(QFile::exists(home + "/.local/share/racetimer/" + kTitle + ".recovery"))
            << "a normal shutdown removes the recovery file";
        lastStopMs_.clear();
    }

    // The journal's files in the order of their days: every line whole, the header once at the
    // top of each; its commands those the runs logged, in their order, with at most one per kill
    // that the kill cut off before its log line.
    void checkJournal(const QString& folder, int kills) {
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
        ASSERT_FALSE(files.isEmpty()) << "no journal in " << folder.toStdString();
        std::vector<Command> journaled;
        for (const QString& name : files) {
            QFile f(folder + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const std::string text = f.readAll().toStdString();
            const std::string header = "\xEF\xBB\xBF"
                                       "Datum;Uhrzeit;Ereignis;Tick;Zeile;Nr.;Zeit;Zeit ms;Split;"
                                       "Leitung;Ergebnis;Bemerkung\n";
            ASSERT_EQ(text.substr(0, header.size()), header) << name.toStdString();
            ASSERT_EQ(text.back(), '\n') << name.toStdString() << " ends in a cut line";
            std::istringstream in(text.substr(header.size()));
            std::string line;
            while (std::getline(in, line)) {
                ++figures_.journalLines;
                const auto f12 = journalFields(line);
                ASSERT_EQ(f12.size(), 12u) << name.toStdString() << ": " << line;
                if (f12[2] != "START" && f12[2] != "STOPP")
                    continue;
                Command c;
                c.start = f12[2] == "START";
                c.number = strToInt(f12[5]);
                c.tick = strToInt(f12[3]);
                if (!c.start)
                    c.ms = strToInt(f12[7]);
                journaled.push_back(c);
            }
        }
        const auto same = [](const Command& a, const Command& b) {
            return a.start == b.start && a.number == b.number && a.tick == b.tick &&
                   (a.start || a.ms == b.ms);
        };
        // Walk both in order: a logged command is either the next journaled one or missing.
        std::size_t j = 0;
        int unlogged = 0;
        for (const auto& [command, demanded] : journalExpected_) {
            std::size_t k = j;
            while (k < journaled.size() && !same(journaled[k], command) && k - j < 2)
                ++k;
            if (k < journaled.size() && same(journaled[k], command)) {
                unlogged += static_cast<int>(k - j);
                j = k + 1;
                continue;
            }
            ++figures_.journalMissing;
            if (demanded)
                ADD_FAILURE() << (command.start ? "START " : "STOP ") << command.number << " at "
                              << command.tick << " is missing from the journal";
        }
        unlogged += static_cast<int>(journaled.size() - j);
        figures_.journalUnlogged += unlogged;
        EXPECT_LE(unlogged, kills) << "journal entries that no run logged";
        journalExpected_.clear();
    }

    int targetKills_;
    int competitors_;
    std::mt19937 rng_;
    Figures figures_;
    RunLog lastRun_;
    std::int32_t lastKillTick_ = 0;
    bool haveKill_ = false;
    std::map<int, std::int32_t> lastStopMs_;
    // Every command logged in the race so far, and whether the journal must hold it.
    std::vector<std::pair<Command, bool>> journalExpected_;
};
// Runs of the harness with one scenario, in a home, a working folder and a runtime folder of
// their own: each run either killed (SIGKILL) once the scenario waits, or left to its end.
struct ScenarioRuns {
    explicit ScenarioRuns(QString scenarioName) : scenario(std::move(scenarioName)) {
        for (const QString& d : {home, work, runtime})
            QDir().mkpath(d);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void run(const QString& logPath, bool killWhenWaiting) const {
        QProcess p;
        QProcessEnvironment env = harnessEnvironment(home, runtime, logPath);
        env.insert(QStringLiteral("RACETIMER_KILLTEST_SCENARIO"), scenario);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(KILLTEST_HARNESS), {});
        ASSERT_TRUE(p.waitForStarted(10000));
        if (!killWhenWaiting) {
            ASSERT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0);
            return;
        }
        for (int i = 0; i < 600 && logLines(logPath, "WAITING").empty(); ++i)
            ASSERT_FALSE(p.waitForFinished(100)) << "the harness ended before it waited";
        ASSERT_FALSE(logLines(logPath, "WAITING").empty())
            << "the " << scenario.toStdString() << " scenario never waited";
        p.kill(); // SIGKILL
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    }

    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString scenario;
};

// The application object each test's child processes and timers need, made for its test only.
struct KillTestApplication {
    int argc = 1;
    char name[16] = "killtest_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};
} // namespace

TEST(KillTest, NothingWrittenIsLostNothingComesBackOutOfOrderAndNoTimeIsWrong) {
    const KillTestApplication application;
    const int kills = envInt("RACETIMER_KILLTEST_KILLS", 20);
    const int competitors = envInt("RACETIMER_KILLTEST_COMPETITORS", 500);
    const auto seed = static_cast<unsigned>(envInt("RACETIMER_KILLTEST_SEED", 20261214));

    KillTestDriver driver(kills, competitors, seed);
    driver.run();
    const Figures& f = driver.figures();
    std::printf("kill test: %d kills in %d races of %d competitors (%d runs), seed %u\n"
                "  commands logged: %d; seen in the recovery file before a kill: %d, lost: %d\n"
                "  not yet seen there at the kill: %d restored, %d not (the oldest done %lld ms "
                "before the kill)\n"
                "  restored out of order: %d; restored but cut off before their log line: %d\n"
                "  done >= %d ms before a kill: %d, not restored: %d\n"
                "  killed in a normal shutdown after the autosave: %d\n"
                "  restored running: %d; stopped after a restore: %d, largest deviation %d ms\n"
                "  journal: %d lines; commands missing after a kill: %d; journaled but cut off "
                "before their log line: %d\n"
                "  wrong: %d\n",
                f.kills, f.races, competitors, f.runs, seed, f.commands, f.checkedDurable, f.lost,
                f.lateKept, f.lateLost, static_cast<long long>(f.maxLostAgeMs), f.outOfOrder,
                f.unlogged, kLongDoneMs, f.doneLongBefore, f.doneLongBeforeLost, f.shutdownKills,
                f.runningAtKill, f.stoppedAfterRestore, f.maxDeviation, f.journalLines,
                f.journalMissing, f.journalUnlogged, f.wrong);
    EXPECT_GE(f.kills, kills);
    EXPECT_GT(f.checkedDurable, 0) << "no kill came after the recovery file was seen written";
    EXPECT_EQ(f.lost, 0);
    EXPECT_EQ(f.outOfOrder, 0);
    EXPECT_EQ(f.wrong, 0);
    EXPECT_GT(f.stoppedAfterRestore, 0) << "no competitor ran across a kill";
}

// An open finish time waiting when the program is killed (SIGKILL) comes back with the restore,
// and given then to the expected finisher it makes his time its tick minus his start tick.
TEST(KillTest, AnOpenFinishTimeWaitingAtTheKillComesBackAndCanBeAssigned) {
    const KillTestApplication application;
    ScenarioRuns runs(QStringLiteral("open"));
    ASSERT_TRUE(runs.dir.isValid());
    const QString& work = runs.work;

    const QString killed = work + QStringLiteral("/run-0.log");
    runs.run(killed, true);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(logLines(killed, "ERROR").empty()) << logLines(killed, "ERROR").front();
    const auto open = logLines(killed, "OPEN");
    ASSERT_EQ(open.size(), 1u);
    std::map<int, std::int32_t> startTick;
    for (const std::string& line : logLines(killed, "START")) {
        const auto f = splitOn(line, ' ');
        startTick[strToInt(f.at(0))] = strToInt(f.at(1));
    }
    ASSERT_EQ(startTick.size(), 3u);

    const QString restored = work + QStringLiteral("/run-1.log");
    runs.run(restored, false);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(logLines(restored, "ERROR").empty()) << logLines(restored, "ERROR").front();
    EXPECT_EQ(logLines(restored, "OPENTIMES"), std::vector<std::string>{open[0]});
    const auto assigned = logLines(restored, "ASSIGN");
    ASSERT_EQ(assigned.size(), 1u);
    const auto f = splitOn(assigned[0], ' ');
    // 1 finished before the open time, so 2 is the earliest starter still out.
    EXPECT_EQ(f.at(0), "2");
    EXPECT_EQ(strToInt(f.at(1)), tickDiff(strToInt(open[0]), startTick[2]));
}

// A swap and a status done when the program is killed (SIGKILL) both come back with the
// restore, journaled before the kill; the status lifted then gives the competitor back his start,
// so that his STOP is its tick minus the start tick of the killed run.
TEST(KillTest, CorrectionsDoneBeforeTheKillComeBackAndTheStatusLiftsToTheStart) {
    const KillTestApplication application;
    ScenarioRuns runs(QStringLiteral("corrections"));
    ASSERT_TRUE(runs.dir.isValid());
    const QString& home = runs.home;
    const QString& work = runs.work;
    // Number -> "time<TAB>tick cell" of the rows logged after the word.
    const auto rowsAfter = [](const QString& logPath, const std::string& word) {
        QFile f(logPath);
        std::map<std::string, std::string> rows;
        if (!f.open(QIODevice::ReadOnly))
            return rows;
        std::istringstream in(f.readAll().toStdString());
        std::string line;
        bool inRows = false;
        while (std::getline(in, line)) {
            if (line.rfind("ROW\t", 0) != 0) {
                inRows = line.rfind(word, 0) == 0;
                continue;
            }
            const auto f4 = splitOn(line, '\t');
            if (inRows && f4.size() == 4 && !f4[1].empty())
                rows[f4[1]] = f4[2] + "\t" + f4[3];
        }
        return rows;
    };

    const QString killed = work + QStringLiteral("/run-0.log");
    runs.run(killed, true);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(logLines(killed, "ERROR").empty()) << logLines(killed, "ERROR").front();
    std::map<int, std::int32_t> startTick;
    for (const std::string& line : logLines(killed, "START")) {
        const auto f = splitOn(line, ' ');
        startTick[strToInt(f.at(0))] = strToInt(f.at(1));
    }
    std::map<int, std::int32_t> stopTick;
    for (const std::string& line : logLines(killed, "STOP")) {
        const auto f = splitOn(line, ' ');
        stopTick[strToInt(f.at(0))] = strToInt(f.at(1));
    }
    ASSERT_EQ(startTick.size(), 3u);
    ASSERT_EQ(stopTick.size(), 2u);
    // 2 overtook 1: after the swap each has his own start and the other's finish.
    const std::int32_t ms1 = tickDiff(stopTick[2], startTick[1]);
    const std::int32_t ms2 = tickDiff(stopTick[1], startTick[2]);
    ASSERT_NE(ms1, ms2);
    const std::map<std::string, std::string> corrected = {
        {"1", formatTime(ms1, 2) + "\t" + intToStr(ms1)},
        {"2", formatTime(ms2, 2) + "\t" + intToStr(ms2)},
        {"3", "aufg.\tS" + intToStr(startTick[3])},
    };
    EXPECT_EQ(rowsAfter(killed, "CORRECTED"), corrected);
    // The journal held both before the kill.
    const QStringList journals = QDir(home + "/.local/share/racetimer/journal")
                                     .entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    QFile journal(home + "/.local/share/racetimer/journal/" + journals[0]);
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    std::vector<std::string> corrections;
    std::istringstream lines(journal.readAll().toStdString());
    for (std::string line; std::getline(lines, line);) {
        const auto f12 = journalFields(line);
        if (f12.size() == 12 && f12[2] == "KORREKTUR")
            corrections.push_back(f12[5] + " " + f12[11].substr(0, f12[11].find(':')));
    }
    EXPECT_EQ(corrections,
              (std::vector<std::string>{"1 Zeit getauscht mit Nr. 2", "2 Zeit getauscht mit Nr. 1",
                                        "3 Aufgegeben"}));

    const QString restored = work + QStringLiteral("/run-1.log");
    runs.run(restored, false);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(logLines(restored, "ERROR").empty()) << logLines(restored, "ERROR").front();
    EXPECT_EQ(rowsAfter(restored, "RESTORED"), corrected);
    const auto stopped = logLines(restored, "STOP");
    ASSERT_EQ(stopped.size(), 1u);
    const auto f = splitOn(stopped[0], ' ');
    EXPECT_EQ(f.at(0), "3");
    EXPECT_EQ(strToInt(f.at(2)), tickDiff(strToInt(f.at(1)), startTick[3]));
}

// A participant list loaded before the kill (SIGKILL) comes back with the restore, every text as
// it was loaded, and again after a normal close while the race went on.
TEST(KillTest, AParticipantListComesBackAfterAKillAndAfterANormalClose) {
    const KillTestApplication application;
    ScenarioRuns runs(QStringLiteral("participants"));
    ASSERT_TRUE(runs.dir.isValid());
    const std::vector<std::string> riders{
        "7\tJ\xC3\xBCrgen \"Jogi\" M\xC3\xBCller\tRSV Tal; e.V.\tHerren\t10:00:00",
        "3\t\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87\tKS \xC5\x81\xC3\xB3"
        "d\xC5\xBA, Team\tHerren\t10:00:30",
        "9\tEva Berg\tTSV\tDamen\t10:01:00",
    };

    const QString killed = runs.work + QStringLiteral("/run-0.log");
    runs.run(killed, true);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(logLines(killed, "ERROR").empty()) << logLines(killed, "ERROR").front();
    EXPECT_EQ(logLines(killed, "LOADED"), riders);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "after the kill" : "after the normal close");
        const QString restored = runs.work + QStringLiteral("/run-%1.log").arg(run);
        runs.run(restored, false);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_TRUE(logLines(restored, "ERROR").empty()) << logLines(restored, "ERROR").front();
        EXPECT_EQ(logLines(restored, "BACK"), riders);
    }
}

// "nach Plan" with a participant list: the program starts two riders at their planned ticks and
// is killed (SIGKILL); it comes back on the same boot only after the third rider's planned start
// has passed. The plan keeps its ticks, the riders started keep them as their start ticks, and
// the third is started at his planned tick, not at the restart; a normal close with the race
// running comes back the same way.
TEST(KillTest, StartsByPlanKeepTheirPlannedTicksAcrossAKillAndANormalClose) {
    const KillTestApplication application;
    ScenarioRuns runs(QStringLiteral("schedule"));
    ASSERT_TRUE(runs.dir.isValid());

    const QString killed = runs.work + QStringLiteral("/run-0.log");
    runs.run(killed, true);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(logLines(killed, "ERROR").empty()) << logLines(killed, "ERROR").front();
    const std::vector<std::string> planned = logLines(killed, "PLANNED");
    ASSERT_EQ(planned.size(), 3U);
    std::map<std::string, std::int32_t> plannedTick;
    for (const std::string& line : planned) {
        const std::vector<std::string> f = splitOn(line, '\t');
        ASSERT_EQ(f.size(), 2U) << line;
        plannedTick[f[0]] = strToInt(f[1]);
    }
    ASSERT_EQ(plannedTick.size(), 3U);
    const std::vector<std::string> startedBeforeKill = logLines(killed, "STARTED");
    EXPECT_EQ(startedBeforeKill,
              (std::vector<std::string>{"1\t" + std::to_string(plannedTick["1"]),
                                        "2\t" + std::to_string(plannedTick["2"]), "3\t"}))
        << "two started by plan, the third still waiting at the kill";

    // The third planned start falls while the program is down.
    const SystemTickCounter ticks;
    for (int i = 0; i < 200 && tickDiff(ticks.now(), plannedTick["3"]) < 300; ++i)
        QThread::msleep(50);
    ASSERT_GE(tickDiff(ticks.now(), plannedTick["3"]), 300);

    const std::vector<std::string> allStarted{"1\t" + std::to_string(plannedTick["1"]),
                                              "2\t" + std::to_string(plannedTick["2"]),
                                              "3\t" + std::to_string(plannedTick["3"])};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "after the kill" : "after the normal close");
        const QString restored = runs.work + QStringLiteral("/run-%1.log").arg(run);
        runs.run(restored, false);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_TRUE(logLines(restored, "ERROR").empty()) << logLines(restored, "ERROR").front();
        EXPECT_EQ(logLines(restored, "PLANNED"), planned) << "the plan keeps its ticks";
        EXPECT_EQ(logLines(restored, "STARTED"), allStarted);
    }
}
