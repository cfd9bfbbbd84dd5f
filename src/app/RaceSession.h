#pragma once

#include "barrier/SerialPortWatcher.h"
#include "base/ErrorReport.h"
#include "base/PostedCalls.h"
#include "base/WallClock.h"
#include "gui/RaceTimerApplication.h"
#include "reports/ProtocolFile.h"
#include "server/ConnectionLimits.h"
#include "settings/SettingsStore.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AssignFinishDialog;
class AutomationFactory;
class BootId;
class CrashRecovery;
class FileDialogs;
class HelpEngine;
class LightBarrier;
class LiveResults;
class ProtocolPanelCommands;
class RaceJournal;
class RaceWindow;
class Registry;
class ScreenCursor;
class SerialLine;
class SettingsDialog;
class Shell;
class StartNumberEntry;
class TickAlarm;
class TickCounter;
class YesNoQuestion;

// What a session needs from outside; the program passes the real parts, tests fakes. Given by
// name (designated initializers): the folders and the optional parts are not told apart by place.
struct SessionServices {
    const TickCounter& ticks;
    Shell& shell;
    HelpEngine& help;
    YesNoQuestion& question;
    Registry& registry;
    FileDialogs& dialogs;
    SerialLine& serialLine;
    QString executablePath;
    // Crash recovery: the folder of the recovery file and the machine's boot. Without a folder
    // the session keeps no recovery file.
    QString recoveryFolder{};
    const BootId* bootId = nullptr;
    // The word processor and the spreadsheet. Without them the office buttons do nothing.
    AutomationFactory* automation = nullptr;
    ScreenCursor* cursor = nullptr;
    // The program's folder in the user's data folder: a Word template that cannot lie beside the
    // program (a folder the user cannot write) is looked for there, and the race journal is kept
    // in its folder "journal". Empty: beside the program only, and no journal.
    QString dataFolder{};
    // The local date and time; without one the system's.
    const WallClock* wallClock = nullptr;
    // Where the errors of the handlers go; without one a message box.
    ErrorReport* errorReport = nullptr;
    // The results server listens on every address of the machine, for the race's network; tests
    // keep it on the loopback.
    bool liveOnLoopbackOnly = false;
    // The bounds on its visitors; the live benches raise the one per address, their whole crowd
    // coming from the loopback's.
    ConnectionLimits liveLimits{};
    // What wakes race control at a planned start or the end of a start window; without one a
    // timer of the UI thread.
    TickAlarm* alarm = nullptr;
};

// One run of the program: the protocol, race control, the light barrier, the start numbers, the
// file and report commands, the crash recovery, the race journal and the live results, assembled
// around the one window; the start-up that brings back the stored settings and a crashed
// session, and the shutdown that stores them and saves the protocol. The window only shows and
// forwards; what its input means is decided here and in the model.
class RaceSession : public QObject {
    Q_OBJECT
public:
    explicit RaceSession(SessionServices services);
    ~RaceSession() override;
    RaceSession(const RaceSession&) = delete;
    RaceSession& operator=(const RaceSession&) = delete;

    RaceWindow& window() { return *window_; }
    ProtocolTable& table() { return table_; }
    RaceControl& race() { return *race_; }
    LightBarrier& barrier() { return *barrier_; }
    // The start numbers typed and loaded (start list, participant list).
    StartNumberEntry& startNumbers() { return *startNumbers_; }
    // The protocol panel's file and report commands (open, save, start list, report, office).
    ProtocolPanelCommands& commands() { return *commands_; }
    // The settings dialog, created with the window and kept for the whole run.
    SettingsDialog& settingsDialog() { return *settingsDialog_; }
    // "Zielzeit zuordnen", created with the window and kept for the whole run.
    AssignFinishDialog& assignFinishDialog() { return *assignFinishDialog_; }
    // "Startzeit zuordnen", the same dialog for the open start times.
    AssignFinishDialog& assignStartDialog() { return *assignStartDialog_; }
    // The port the live results are served on; 0 while they are off.
    int livePort() const;
    // The race journal; null while the session keeps none.
    RaceJournal* journal() const { return journal_.get(); }

    // The title as the file system and the caption have it.
    const QString& applicationTitle() const { return applicationTitle_; }
    const std::string& registryPath() const { return registryPath_; }
    const QString& helpFilePath() const { return helpFilePath_; }
    // The template beside the program when it is there, else the user's own in the data folder
    // when that is there, else the path beside the program. Looked up at every use, so that a
    // template put in place while the program runs is found.
    QString wordTemplatePath() const;
    const FileTypeNames& fileTypeNames() const { return fileTypeNames_; }
    const std::vector<std::string>& saveDialogFilters() const { return saveNameFilters_; }
    const ProtocolFileSettings& protocolFileSettings() const { return fileSettings_; }

    // The recovery file's path; empty while the session keeps none.
    QString recoveryFileName() const;
    // Hands a waiting snapshot to the recovery store at once and waits until it is written.
    void flushRecovery();
    // Whether the recovery file holds the protocol and race as they stand now.
    bool recoveryUpToDate() const;

    void openHelp();
    void openSettings();
    // "Zielzeit zuordnen" for the open finish time at tick, or the oldest; nothing without one.
    void openAssignFinish(std::optional<std::int32_t> tick);
    // "Startzeit zuordnen" for the open start time at tick, or the oldest; nothing without one.
    void openAssignStart(std::optional<std::int32_t> tick);

    // The save, print and office buttons decided again from the protocol, the printers and the
    // Word template as they are now.
    void updateExportButtons();

    // Shutdown: runs once, after the message loop has ended and the dialogs are gone.
    void shutDown();
    // The program's end, after shutDown: the race journal's and the recovery file's writer
    // threads end, with what still waits, within bound together. Returns the names of those
    // still in a write at its end (a disk that hangs), for the message; the session must then
    // not be destroyed, as their threads still use it: the process ends without.
    std::vector<std::string> stopWriters(std::chrono::milliseconds bound);

private:
    void connectWindow();
    // Gives the open time at tick (the oldest without one) to a competitor through the dialog:
    // assign answers the refusal for a number (empty when given), discard drops the time.
    using AssignOpen = std::function<std::string(std::int32_t, const std::string&)>;
    void openAssign(AssignFinishDialog& dialog, const std::vector<std::int32_t>& open,
                    std::optional<std::int32_t> tick, const std::string& expected,
                    const AssignOpen& assign, const std::function<void(std::int32_t)>& discard);
    // The rider of a typed number as the assign dialogs show him: "name (category)".
    QString riderOf(const std::string& typed) const;
    // The window's corrections on a competitor, to race control.
    void connectCorrections();
    void startUp();
    bool confirmClose();
    // Copies the stored settings in, and the current ones out, of the places that hold them.
    void applySettings(const StoredSettings& s);
    StoredSettings currentSettings() const;
    // Takes the event's name in and hands it to the sides that show it.
    void setEventName(std::string name);
    // Start-up: a settings store that refuses writes is told now, once, and not at every close.
    void tellSettingsNotWritable();
    // Writes the settings as they stand now; a failure is reported unless told at start-up.
    void saveSettingsNow();
    void journalWritten(bool written);
    // After a protocol load, whatever it ended with: the columns and the export buttons follow
    // the table.
    void followLoadedTable();
    // The title with the notices of a recovery file or a journal that cannot be written.
    void updateCaption();
    const WallClock& wallClock() const {
        return services_.wallClock ? *services_.wallClock : systemWallClock_;
    }
    ErrorReport& errors() { return services_.errorReport ? *services_.errorReport : messageBox_; }
    // A handler for a window's signal that reports its own error (a signal must not unwind).
    template <class Handler> auto reported(Handler handler) {
        return [this, handler = std::move(handler)] { reportingErrors(errors(), handler)(); };
    }

    SessionServices services_;
    SystemWallClock systemWallClock_;
    MessageBoxErrorReport messageBox_;
    ProtocolTable table_;
    // The window is made before race control, which reads the window's number box; it follows
    // race control and goes after it.
    std::unique_ptr<RaceWindow> window_;
    std::unique_ptr<RaceControl> race_;
    // The alarm when the services give none.
    std::unique_ptr<TickAlarm> ownAlarm_;
    SerialPortWatcher comPort_;
    std::unique_ptr<LightBarrier> barrier_;
    std::unique_ptr<StartNumberEntry> startNumbers_;
    std::unique_ptr<ProtocolPanelCommands> commands_;
    // What the recovery store's and the journal's threads hand back; a call still waiting when
    // the session ends is dropped with it.
    PostedCalls posted_;
    std::unique_ptr<CrashRecovery> recovery_;
    std::unique_ptr<RaceJournal> journal_;
    // The results pages on the race's network and the window's address line.
    std::unique_ptr<LiveResults> live_;
    SettingsDialog* settingsDialog_ = nullptr;
    AssignFinishDialog* assignFinishDialog_ = nullptr;
    AssignFinishDialog* assignStartDialog_ = nullptr;
    QString applicationTitle_;
    std::string registryPath_;
    QString helpFilePath_;
    QString wordTemplatePath_;
    QString userWordTemplatePath_;
    FileTypeNames fileTypeNames_;
    // Settings without a control of their own: kept as read, written back at shutdown. The
    // save dialog's filter index lives here too.
    StoredSettings kept_;
    ProtocolFileSettings fileSettings_;
    std::vector<std::string> saveNameFilters_;
    bool journalFailing_ = false;
    bool settingsNotWritableTold_ = false;
    // "Veranstaltung": read with the stored settings, written back with them, shown in the
    // settings dialog; the report side gets it by its setter. Empty = none.
    std::string eventName_;
};
