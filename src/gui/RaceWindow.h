#pragma once

#include "barrier/SerialPortWatcher.h"
#include "base/PostedCalls.h"
#include "gui/RaceTimerApplication.h"
#include "reports/ProtocolFile.h"
#include "settings/SettingsStore.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/RaceView.h"
#include "timing/WallClock.h"

#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BootId;
class AutomationFactory;
class FileDialogs;
class ProtocolPanelCommands;
class ScreenCursor;
class LedBarrierView;
class LightBarrier;
class SerialLine;
class StartNumberEntry;
class SettingsDialog;
class StartNumberComboBox;
class Led;
class HelpEngine;
class Registry;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class RaceJournal;
class CrashRecovery;
class Shell;
class ColorButton;
class TickCounter;
class ClockPanel;
class ProtocolGrid;
class YesNoQuestion;

// What the main window needs from outside; the program passes the real parts, tests fakes.
struct WindowServices {
    const TickCounter& ticks;
    Shell& shell;
    HelpEngine& help;
    YesNoQuestion& question;
    Registry& registry;
    FileDialogs& dialogs;
    SerialLine& serialLine;
    QString executablePath;
    // Crash recovery: the folder of the recovery file and the machine's boot. Without a folder
    // the window keeps no recovery file.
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
    // Where the errors of the window's handlers go; without one a message box.
    ErrorReport* errorReport = nullptr;
};

// The program's one window: two clocks, the race buttons, the protocol, the hidden shortcut menu.
class RaceWindow : public QMainWindow, public RaceView {
    Q_OBJECT
public:
    // Size of the window's client area at the minimum outer size of 792 x 392 (a 4-pixel frame
    // on each side, caption bar above).
    static constexpr int kMinClientWidth = 784;
    static constexpr int kMinClientHeight = 358;
    // Outer size minus client size of the window the stored bounds were made for.
    static constexpr int kFrameWidth = StoredSettings::kMinWidth - kMinClientWidth;
    static constexpr int kFrameHeight = StoredSettings::kMinHeight - kMinClientHeight;

    explicit RaceWindow(WindowServices services);
    ~RaceWindow() override;

    // Shutdown: runs once, after the message loop has ended and the dialogs are gone.
    void shutDown();

    // The title as the file system and the caption have it; texts take it as Windows-1252.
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
    ProtocolTable& table() { return table_; }
    RaceControl& race() { return race_; }
    LightBarrier& barrier() { return *barrier_; }

    // RaceView
    void setButtonEnabled(RaceButton button, bool enabled) override;
    void setButtonColor(RaceButton button, Color color) override;
    void focusButton(RaceButton button) override;
    void setClockTimer(bool on) override;
    void setSettingsEnabled(bool enabled) override;
    void setLoadListEnabled(bool enabled) override;
    std::string startNumberText() const override;
    void setStartNumberText(const std::string& text) override;
    void setStartNumberColor(Color color) override;
    void focusStartNumber() override;
    void clearStartList() override;
    void showTime(int row, std::int32_t ms) override;
    void updateExportButtons() override;
    int protocolClientWidth() const override;

    // Controls. Their Qt object names ("Panel1" for the top bar, "Panel2" to "Panel4" for the
    // body, the protocol panel and its heading, ...) are set in RaceWindowWidgets.cpp.
    QFrame* topBar = nullptr;
    QPushButton* helpButton = nullptr;
    QPushButton* settingsButton = nullptr;
    QLabel* dateLabel = nullptr;
    QFrame* bodyPanel = nullptr;
    QFrame* leftPanel = nullptr;
    QWidget* clockOwner = nullptr;
    ClockPanel* clockPanel = nullptr;
    QToolButton* loadListButton = nullptr;
    QLabel* numberLabel = nullptr;
    StartNumberComboBox* startNumberBox = nullptr;
    ColorButton* startButton = nullptr;
    ColorButton* stopButton = nullptr;
    ColorButton* endButton = nullptr;
    ColorButton* resetButton = nullptr;
    Led* startLed = nullptr;
    Led* stopLed = nullptr;
    QFrame* protocolPanel = nullptr;
    QLabel* protocolHeading = nullptr;
    QToolButton* loadButton = nullptr;
    QToolButton* saveButton = nullptr;
    QToolButton* printButton = nullptr;
    QToolButton* wordButton = nullptr;
    QToolButton* spreadsheetButton = nullptr;
    QToolButton* htmlButton = nullptr;
    ProtocolGrid* protocolGrid = nullptr;

    QAction* startItem = nullptr;
    QAction* stopItem = nullptr;
    QAction* resetItem = nullptr;
    // The hidden menu's items of Alt+E, Alt+I, F1 and Alt+D.
    QAction* settingsItem = nullptr;
    QAction* helpItem = nullptr;
    QAction* helpKeyItem = nullptr;
    QAction* printItem = nullptr;
    // F8: "Zieleinlauf zurücknehmen"; race control decides whether there is one.
    QAction* takeBackItem = nullptr;

    QTimer* dateTimer = nullptr;
    QTimer* clockTimer = nullptr;

    void updateDate();
    void openHelp();
    void openSettings();
    // The protocol panel's file and report commands (open, save, start list, report, office).
    ProtocolPanelCommands& commands() { return *commands_; }

    // The recovery file's path; empty while the window keeps none.
    QString recoveryFileName() const;
    // Hands a waiting snapshot to the recovery store at once and waits until it is written.
    void flushRecovery();
    // Whether the recovery file holds the protocol and race as they stand now.
    bool recoveryUpToDate() const;
    // The race journal; null while the window keeps none.
    RaceJournal* journal() const { return journal_.get(); }

    // The settings dialog, created after the window and kept for the whole run.
    SettingsDialog* settingsDialog = nullptr;
    void logoClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Construction and geometry of the controls (RaceWindowWidgets.cpp).
    void buildWidgets();
    void buildTopBar();
    void buildLeftPanel();
    void buildProtocolPanel();
    void connectControls();
    void buildMenu();
    void startUp();
    bool confirmClose();
    // Copies the stored settings in, and the current ones out, of the places that hold them.
    void applySettings(const StoredSettings& s);
    StoredSettings currentSettings() const;
    const WallClock& wallClock() const {
        return services_.wallClock ? *services_.wallClock : systemWallClock_;
    }
    ErrorReport& errors() { return services_.errorReport ? *services_.errorReport : messageBox_; }
    void fitControls();
    void layoutControls();
    ColorButton* button(RaceButton b) const;
    QAction* menuItem(RaceButton b) const;
    // Start-up: a settings store that refuses writes is told now, once, and not at every close.
    void tellSettingsNotWritable();
    void journalWritten(bool written);
    // After a protocol load, whatever it ended with: the columns and the export buttons follow
    // the table.
    void followLoadedTable();
    // The title with the notices of a recovery file or a journal that cannot be written.
    void updateCaption();

    WindowServices services_;
    SystemWallClock systemWallClock_;
    MessageBoxErrorReport messageBox_;
    ProtocolTable table_;
    RaceControl race_;
    SerialPortWatcher comPort_;
    std::unique_ptr<LedBarrierView> ledView_;
    std::unique_ptr<LightBarrier> barrier_;
    std::unique_ptr<StartNumberEntry> startNumbers_;
    std::unique_ptr<ProtocolPanelCommands> commands_;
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
    QWidget* central_ = nullptr;
    QList<QLabel*> logo_;
    // What the recovery store's and the journal's threads hand back; a call still waiting when
    // the window ends is dropped with it.
    PostedCalls posted_;
    // Crash recovery: offers a crashed session's protocol, then keeps this session's file.
    std::unique_ptr<CrashRecovery> recovery_;
    std::unique_ptr<RaceJournal> journal_;
    bool journalFailing_ = false;
    bool settingsNotWritableTold_ = false;
};
