// The program under the kill test: the real main window with the real tick counter, settings
// file, recovery store and boot identity, driving a scripted race through its own commands. The
// driver kills it at random moments and starts it again. Every completed command goes to a log
// that is flushed to the disk before the next command, so the driver knows what was done. Now
// and then the script pauses until the window says its recovery file and its race journal hold
// everything and logs "DURABLE <commands so far>": what the driver may demand back after a kill,
// at any disk speed.
//
// Environment, read only here: RACETIMER_KILLTEST_LOG (log file), RACETIMER_KILLTEST_ANSWER
// ("Ja" or "Nein", the answer to the recovery question), RACETIMER_KILLTEST_SEED,
// RACETIMER_KILLTEST_COMPETITORS, RACETIMER_KILLTEST_SCENARIO ("open": the open finish time
// scenario below instead of the random race; "corrections": the corrections scenario;
// "participants": the participant list scenario; "schedule": the start schedule scenario).

#include "app/ProtocolPanelCommands.h"
#include "app/RaceSession.h"
#include "barrier/LightBarrier.h"
#include "barrier/LineEdge.h"
#include "base/ApplicationTitle.h"
#include "base/ErrorReportText.h"
#include "base/StrictInt.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "gui/widgets/ColorButton.h"
#include "journal/RaceJournal.h"
#include "platform/SystemBootId.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/FileRegistry.h"
#include "recovery/RecoveryStore.h"
#include "reports/ProtocolFile.h"
#include "settings/SettingsStore.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/WindowControls.h"
#include "timing/CompetitorStatus.h"
#include "timing/Participants.h"
#include "timing/RaceControl.h"
#include "timing/StartSchedule.h"
#include "timing/YesNoQuestion.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {
class Log {
public:
    explicit Log(const QString& path)
        : fd_(::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND, 0644)) {}
    ~Log() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void line(const std::string& text) {
        const std::string l = text + "\n";
        if (::write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size()) ||
            ::fdatasync(fd_) != 0) {
            std::perror("killtest log");
            std::_Exit(3);
        }
    }

private:
    int fd_;
};

// Answers the recovery question as the driver asked; every other question with "Nein".
// Every error report as a log line.
class LoggedErrors : public ErrorReport {
public:
    explicit LoggedErrors(Log& log) : log_(log) {}
    void report(const std::string& message) override {
        log_.line("ERROR " + errorReportText(message));
    }

private:
    Log& log_;
};

class ScriptedQuestion : public YesNoQuestion {
public:
    ScriptedQuestion(int answer, Log& log) : answer_(answer), log_(log) {}
    void setQuestion(const std::string& text) override { question_ = text; }
    void setButtonCaptions(const std::string&, const std::string&) override {}
    void setActiveButton(Focus) override {}
    int showModal() override {
        // The first line is the question; below it what the recovery would bring back.
        const std::string first = question_.substr(0, question_.find('\n'));
        log_.line("QUESTION " + first);
        return first == "Protokoll der letzten Sitzung wiederherstellen?" ? answer_ : kNo;
    }

private:
    std::string question_;
    int answer_;
    Log& log_;
};

class RaceScript {
public:
    RaceScript(RaceSession& form, Log& log, unsigned seed, int competitors)
        : form_(form), ui_(form.window()), table_(form.table()), log_(log), rng_(seed),
          competitors_(competitors) {}

    // One write for the whole table: a flush per row would make every start-up slow.
    void logRestored() {
        std::string text = "RESTORED " + std::to_string(table_.rowCount() - 1) + rowLines();
        const RaceRecoveryState s = form_.race().recoveryState();
        text += "\nSTATE started=" + std::to_string(s.started) +
                " clock=" + std::to_string(s.clockRunning) + " ended=" + std::to_string(s.ended) +
                " racestart=" + std::to_string(s.raceStartTick);
        log_.line(text);
    }

    // One command, then the next one a few milliseconds later.
    void step() {
        if (sinceDurable_ >= durableEvery_) {
            waitDurable();
            return;
        }
        std::vector<int> running;
        int finished = 0;
        int next = 1;
        for (int r = 1; r < table_.rowCount(); ++r) {
            const auto n = tryStrToInt(table_.getCell(ProtocolTable::kColNumber, r));
            if (!n || table_.getCell(ProtocolTable::kColTick, r).empty())
                continue;
            next = std::max(next, *n + 1);
            if (table_.getCell(ProtocolTable::kColTime, r).empty())
                running.push_back(*n);
            else
                ++finished;
        }
        if (finished >= competitors_) {
            finish();
            return;
        }
        const bool mayStart = next <= competitors_;
        const std::size_t size = running.size();
        if (mayStart && (size < 3 || (size < 12 && rng_() % 2 == 0)))
            start(next);
        else if (!running.empty())
            stop(running[rng_() % running.size()]);
        QTimer::singleShot(std::chrono::milliseconds(2 + rng_() % 7), Qt::PreciseTimer,
                           &form_.window(), [this] { step(); });
    }

    // Open finish times across a kill. A fresh run starts 1, 2 and 3, stops 1 and, with his
    // finished row selected, hands the light barrier a finish edge: an open finish time. Once
    // the recovery file and the journal hold it, it logs "OPEN <tick>" and "WAITING" and waits
    // to be killed. The run after the restore logs the open times it found ("OPENTIMES <tick>
    // ..."), gives the oldest to the expected finisher ("ASSIGN <number> <ms>") and ends.
    void openFinishScenario() {
        const std::vector<std::int32_t> open = form_.race().openFinishTimes().ticks();
        if (table_.rowCount() > 2) {
            std::string text = "OPENTIMES";
            for (std::int32_t tick : open)
                text += " " + std::to_string(tick);
            log_.line(text);
            if (open.empty()) {
                log_.line("ERROR no open finish time came back");
                std::_Exit(4);
            }
            const std::string number = form_.race().expectedFinisherNumber();
            if (form_.race().assignOpenFinish(open.front(), number) !=
                RaceControl::AssignResult::Assigned) {
                log_.line("ERROR the open finish time could not be given to " + number);
                std::_Exit(4);
            }
            const int r = table_.findRow(ProtocolTable::kColNumber, number);
            log_.line("ASSIGN " + number + " " + table_.getCell(ProtocolTable::kColTick, r));
            form_.shutDown();
            log_.line("FINISHED");
            QCoreApplication::exit(0);
            return;
        }
        for (int n = 1; n <= 3; ++n)
            start(n);
        stop(1);
        table_.selectRow(table_.findRow(ProtocolTable::kColNumber, "1"));
        // Well past the lock-out behind the STOP.
        QTimer::singleShot(std::chrono::milliseconds(200), Qt::PreciseTimer, &form_,
                           [this] { breakFinishBeam(); });
    }

    // Corrections across a kill. A fresh run starts 1, 2 and 3 some milliseconds apart, stops 2
    // before 1 (an overtake), swaps their times and marks 3 "aufg.", the corrections as the
    // window's commands. Once the recovery file and the journal hold them it logs the protocol
    // ("CORRECTED" and its rows, as after "RESTORED") and "WAITING", and waits to be killed. The
    // run after the restore lifts 3's status, stops him (his "STOP" line) and ends.
    void correctionsScenario() {
        RaceWindow& window = form_.window();
        if (table_.rowCount() > 2) {
            emit window.clearStatusRequested(QStringLiteral("3"));
            stop(3);
            form_.shutDown();
            log_.line("FINISHED");
            QCoreApplication::exit(0);
            return;
        }
        // Apart enough that each time differs from the others by some milliseconds.
        for (int n = 1; n <= 3; ++n) {
            start(n);
            QThread::msleep(20);
        }
        stop(2);
        QThread::msleep(30);
        stop(1);
        emit window.swapTimesRequested(QStringLiteral("1"), QStringLiteral("2"));
        emit window.statusRequested(QStringLiteral("3"), CompetitorStatus::GaveUp);
        log_.line("CORRECTED" + rowLines());
        waitDurableThen([this] { log_.line("WAITING"); });
    }

    // The list written to a file of this name and loaded through the start-list button; a file
    // that cannot be written ends the run.
    void loadList(FakeFileDialogs& dialogs, const QString& name, const std::string& bytes) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size())) {
            log_.line("ERROR the participant list could not be written");
            std::_Exit(4);
        }
        file.close();
        dialogs.openAnswers = {name};
        form_.commands().loadStartList();
    }

    // A participant list across a kill and a normal close. A fresh run loads a list through the
    // start-list button, starts its first rider and, once the recovery file and the journal hold
    // it, logs the riders ("LOADED <number>\t<name>\t<club>\t<category>\t<start>" each) and
    // "WAITING", and waits to be killed. A run after a restore logs the riders it found ("BACK"
    // lines as the "LOADED" ones) and ends normally, the race still going on.
    void participantsScenario(FakeFileDialogs& dialogs) {
        if (table_.rowCount() > 2) {
            logRiders("BACK");
            form_.shutDown();
            log_.line("FINISHED");
            QCoreApplication::exit(0);
            return;
        }
        const std::string bytes =
            "Nr.;Name;Verein;Klasse;Startzeit\r\n"
            "7;\"J\xC3\xBCrgen \"\"Jogi\"\" M\xC3\xBCller\";\"RSV Tal; e.V.\";Herren;10:00:00\r\n"
            "3;\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87;\"KS \xC5\x81\xC3\xB3"
            "d\xC5\xBA, Team\";Herren;10:00:30\r\n"
            "9;\"Eva\r\nBerg\";TSV;Damen;10:01:00\r\n";
        loadList(dialogs, QStringLiteral("teilnehmer.csv"), bytes);
        table_.selectRow(1);
        ui_.startItem->trigger();
        if (form_.race().participants().size() != 3 ||
            table_.getCell(ProtocolTable::kColTick, 1).empty()) {
            log_.line("ERROR the participant list was not loaded and started");
            std::_Exit(4);
        }
        waitDurableThen([this] {
            logRiders("LOADED");
            log_.line("WAITING");
        });
    }

    // "nach Plan" (stored so by an earlier session) across a kill and a normal close. A fresh
    // run loads a list whose riders start 3, 4 and 9 s from now by their own start times, waits
    // until the program has started the first two by plan and the recovery file and the journal
    // hold it, logs the plan ("PLANNED <number>\t<planned tick>" each) and the starts
    // ("STARTED <number>\t<tick cell>" each, empty while waiting) and "WAITING", and waits to be
    // killed. The driver starts the next run after the third planned start has passed. A run
    // after a restore waits until the third rider is started (at most 5 s), logs the plan and
    // the starts as the fresh run and ends normally, the race still going on.
    void scheduleScenario(FakeFileDialogs& dialogs) {
        if (table_.rowCount() > 2) {
            awaitStarted(3, [this] {
                logSchedule();
                form_.shutDown();
                log_.line("FINISHED");
                QCoreApplication::exit(0);
            });
            return;
        }
        const QTime first = QTime::currentTime().addSecs(3);
        const auto at = [&first](int seconds) {
            return first.addSecs(seconds).toString(QStringLiteral("HH:mm:ss")).toStdString();
        };
        const std::string bytes = "Nr.;Name;Startzeit\r\n1;Anna;" + at(0) + "\r\n2;Ben;" + at(1) +
                                  "\r\n3;Eva;" + at(6) + "\r\n";
        loadList(dialogs, QStringLiteral("startplan.csv"), bytes);
        if (form_.race().startMode() != StartMode::Planned ||
            form_.race().plannedStarts().size() != 3) {
            log_.line("ERROR the list was not planned by the stored start mode");
            std::_Exit(4);
        }
        awaitStarted(2, [this] {
            waitDurableThen([this] {
                logSchedule();
                log_.line("WAITING");
            });
        });
    }

private:
    // Runs then once riders 1..count have a start tick; an error after 15 s.
    template <typename Then> void awaitStarted(int count, Then then, int tries = 0) {
        bool all = true;
        for (int n = 1; n <= count; ++n)
            all = all && !table_
                              .getCell(ProtocolTable::kColTick,
                                       table_.findRow(ProtocolTable::kColNumber, std::to_string(n)))
                              .empty();
        if (all) {
            then();
            return;
        }
        if (tries > 1500) {
            log_.line("ERROR the planned riders were not started");
            std::_Exit(4);
        }
        QTimer::singleShot(std::chrono::milliseconds(10), Qt::PreciseTimer, &form_,
                           [this, count, then, tries] { awaitStarted(count, then, tries + 1); });
    }

    void logSchedule() {
        std::string text = "PLANS " + std::to_string(form_.race().plannedStarts().size());
        for (const PlannedStart& p : form_.race().plannedStarts())
            text += "\nPLANNED " + p.number + "\t" + std::to_string(p.tick);
        for (int r = 1; r < table_.rowCount(); ++r)
            if (!table_.getCell(ProtocolTable::kColNumber, r).empty())
                text += "\nSTARTED " + table_.getCell(ProtocolTable::kColNumber, r) + "\t" +
                        table_.getCell(ProtocolTable::kColTick, r);
        log_.line(text);
    }

    void logRiders(const std::string& word) {
        std::string text = word + "S " + std::to_string(form_.race().participants().size());
        for (const Participant& p : form_.race().participants().riders())
            text += "\n" + word + " " + p.number + "\t" + p.name + "\t" + p.club + "\t" +
                    p.category + "\t" + p.plannedStart;
        log_.line(text);
    }

    // The competitors' rows, one "ROW <number> <time> <tick cell>" line each (tab-separated).
    std::string rowLines() const {
        std::string text;
        for (int r = 1; r < table_.rowCount(); ++r)
            text += "\nROW\t" + table_.getCell(ProtocolTable::kColNumber, r) + "\t" +
                    table_.getCell(ProtocolTable::kColTime, r) + "\t" +
                    table_.getCell(ProtocolTable::kColTick, r);
        return text;
    }

    void breakFinishBeam() {
        LightBarrier& barrier = form_.barrier();
        // A port (the fake line's): without one the LEDs stay red.
        BarrierSettings settings = barrier.settings();
        settings.port = 5;
        barrier.setSettings(settings);
        if (barrier.ledKind(BarrierLed::Stop) != LedKind::Green)
            barrier.toggleStopLed();
        const std::int32_t tick = SystemTickCounter().now();
        barrier.onEdge(LineEdge{tick, ModemStatus::kDsrOn, ModemLine::Dsr});
        if (form_.race().openFinishTimes().ticks() != std::vector<std::int32_t>{tick}) {
            log_.line("ERROR the finish edge did not become an open finish time");
            std::_Exit(4);
        }
        log_.line("OPEN " + std::to_string(tick));
        waitDurableThen([this] { log_.line("WAITING"); });
    }

    template <typename Then> void waitDurableThen(Then then) {
        if (!form_.recoveryUpToDate() || !journalWritten()) {
            QTimer::singleShot(std::chrono::milliseconds(1), Qt::PreciseTimer, &form_,
                               [this, then] { waitDurableThen(then); });
            return;
        }
        then();
    }

    bool journalWritten() const {
        const RaceJournal* journal = form_.journal();
        return journal && journal->waiting() == 0;
    }

    void waitDurable() {
        if (!form_.recoveryUpToDate() || !journalWritten()) {
            if (!waitingSince_.isValid())
                waitingSince_.start();
            if (waitingSince_.hasExpired(60000)) {
                log_.line("ERROR the recovery file or the journal is not up to date after 60 s");
                std::_Exit(4);
            }
            QTimer::singleShot(std::chrono::milliseconds(1), Qt::PreciseTimer, &form_,
                               [this] { step(); });
            return;
        }
        waitingSince_.invalidate();
        log_.line("DURABLE " + std::to_string(logged_));
        sinceDurable_ = 0;
        durableEvery_ = 5 + static_cast<int>(rng_() % 60);
        QTimer::singleShot(0, &form_.window(), [this] { step(); });
    }

    void start(int n) {
        const std::string number = std::to_string(n);
        table_.selectRow(table_.rowCount() - 1);
        form_.window().startNumberInput().setText(number);
        ui_.startItem->trigger();
        const int r = table_.findRow(ProtocolTable::kColNumber, number);
        if (r < 0) {
            log_.line("ERROR START " + number + " did not start");
            std::_Exit(4);
        }
        log_.line("START " + number + " " + table_.getCell(ProtocolTable::kColTick, r));
        ++logged_;
        ++sinceDurable_;
    }

    void stop(int n) {
        const std::string number = std::to_string(n);
        table_.selectRow(table_.findRow(ProtocolTable::kColNumber, number));
        ui_.stopItem->trigger();
        const int r = table_.findRow(ProtocolTable::kColNumber, number);
        if (table_.getCell(ProtocolTable::kColTime, r).empty()) {
            log_.line("ERROR STOP " + number + " did not stop");
            std::_Exit(4);
        }
        log_.line("STOP " + number + " " + std::to_string(form_.race().stopTick()) + " " +
                  table_.getCell(ProtocolTable::kColTick, r));
        ++logged_;
        ++sinceDurable_;
    }

    void finish() {
        ui_.endButton->click();
        log_.line("END");
        form_.shutDown();
        log_.line("FINISHED");
        QCoreApplication::exit(0);
    }

    RaceSession& form_;
    WindowControls ui_;
    ProtocolTable& table_;
    Log& log_;
    std::mt19937 rng_;
    int competitors_;
    int logged_ = 0;
    int sinceDurable_ = 0;
    int durableEvery_ = 5;
    QElapsedTimer waitingSince_;
};
} // namespace

int main(int argc, char** argv) {
    RaceTimerApplication app(argc, argv);
    Log log(qEnvironmentVariable("RACETIMER_KILLTEST_LOG"));
    if (!log.ok()) {
        std::fprintf(stderr, "killtest harness: RACETIMER_KILLTEST_LOG is not a writable file\n");
        return 2;
    }
    const int answer = qEnvironmentVariable("RACETIMER_KILLTEST_ANSWER") == QLatin1String("Nein")
                           ? YesNoQuestion::kNo
                           : YesNoQuestion::kYes;
    const unsigned seed = qEnvironmentVariableIntValue("RACETIMER_KILLTEST_SEED");
    const int competitors = qEnvironmentVariableIsSet("RACETIMER_KILLTEST_COMPETITORS")
                                ? qEnvironmentVariableIntValue("RACETIMER_KILLTEST_COMPETITORS")
                                : 500;
    LoggedErrors errors(log);
    app.setErrorReport(&errors);
    // Back to the application's own before the log goes.
    const auto resetErrors = qScopeGuard([&app] { app.setErrorReport(nullptr); });

    const QString exe = QCoreApplication::applicationFilePath();
    SystemTickCounter ticks;
    FakeShell shell;
    FakeHelp help;
    ScriptedQuestion question(answer, log);
    FileRegistry registry(FileRegistry::userConfigDir());
    FakeFileDialogs dialogs;
    FakeSerialLine serialLine;
    SystemBootId bootId;
    const QString scenario = qEnvironmentVariable("RACETIMER_KILLTEST_SCENARIO");
    if (scenario == QLatin1String("schedule")) {
        // An earlier session chose "nach Plan"; it is stored before this one starts.
        StoredSettings stored;
        stored.startMode = static_cast<std::int32_t>(StartMode::Planned);
        saveSettings(registry, registryPath(applicationTitle(exe).toStdString()), stored);
    }
    log.line("BEGIN");
    const QString dataFolder = RecoveryStore::folderIn(RecoveryStore::userDataDir());
    RaceSession form(SessionServices{
        .ticks = ticks,
        .shell = shell,
        .help = help,
        .question = question,
        .registry = registry,
        .dialogs = dialogs,
        .serialLine = serialLine,
        .executablePath = exe,
        .recoveryFolder = dataFolder,
        .bootId = &bootId,
        // The race journal goes to the data folder, as the program's does.
        .dataFolder = dataFolder,
        // Errors of the window's handlers and of the event boundary alike go to the log.
        .errorReport = &errors,
    });
    form.window().show();

    RaceScript script(form, log, seed, competitors);
    script.logRestored();
    // A race already saved by a normal shutdown (killed right after it) is not run again.
    if (form.table().rowCount() == 2 && QFile::exists(autosaveFileName(form.applicationTitle()))) {
        log.line("ALREADY_DONE");
        return 0;
    }
    if (scenario == QLatin1String("open"))
        QTimer::singleShot(0, &form.window(), [&] { script.openFinishScenario(); });
    else if (scenario == QLatin1String("corrections"))
        QTimer::singleShot(0, &form.window(), [&] { script.correctionsScenario(); });
    else if (scenario == QLatin1String("participants"))
        QTimer::singleShot(0, &form.window(), [&] { script.participantsScenario(dialogs); });
    else if (scenario == QLatin1String("schedule"))
        QTimer::singleShot(0, &form.window(), [&] { script.scheduleScenario(dialogs); });
    else
        QTimer::singleShot(0, &form.window(), [&] { script.step(); });
    return QApplication::exec();
}
