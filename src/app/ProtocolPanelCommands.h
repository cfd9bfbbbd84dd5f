#pragma once

#include "reports/ErrorBoxMessage.h"
#include "reports/ExportButtons.h"
#include "reports/HtmlReport.h"
#include "reports/OfficeExportRunner.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AutomationFactory;
class ErrorReport;
class FileDialogs;
class OfficeExports;
class ProtocolTable;
class ScreenCursor;
class Shell;
class StartNumberEntry;
class WallClock;
struct ProtocolFileSettings;

// The protocol panel's commands: open and save the protocol, load the start list, the web
// report (shown or printed) and the office exports. The office exports run on a thread of their
// own, each on a copy of the protocol as it stood at the press; one at a time.
class ProtocolPanelCommands : public QObject {
    Q_OBJECT
public:
    // What the commands act on and through: references to the session's own members and to the
    // outside parts it was given, which live as long as the commands.
    struct Parts {
        FileDialogs& dialogs;
        Shell& shell;
        ErrorReport& errors;
        const WallClock& wallClock;
        ProtocolTable& table;
        StartNumberEntry& startNumbers;
        // The word processor and the spreadsheet; without them the office buttons do nothing.
        AutomationFactory* automation = nullptr;
        ScreenCursor* cursor = nullptr;
        const QString& applicationTitle;
        ProtocolFileSettings& fileSettings;
        const std::vector<std::string>& saveNameFilters;
        // The save dialog's type, kept with the stored settings.
        std::int32_t& filterIndex;
        // The Word template in force: beside the program, else the user's own in the data folder.
        std::function<QString()> wordTemplatePath;
        // The riders of the loaded participant list (race control's); without it the reports
        // and exports name none.
        const ParticipantList* participants = nullptr;
    };

    // The commands run on the thread that makes them; an office export's end comes back there.
    explicit ProtocolPanelCommands(Parts parts, QObject* parent = nullptr);
    ~ProtocolPanelCommands() override;
    ProtocolPanelCommands(const ProtocolPanelCommands&) = delete;
    ProtocolPanelCommands& operator=(const ProtocolPanelCommands&) = delete;

    // Write the web-page report beside the protocol, then open it in the browser or print it.
    void openReport();
    void printReport();
    void saveProtocol();
    void loadProtocol();
    void loadStartList();
    void openWordDocument();
    void openSpreadsheet();

    void showErrorBox(const std::optional<ErrorBoxMessage>& error);
    // Asks the print service whether a printer is installed; never on the timing path.
    void refreshPrinters();
    bool printerInstalled() const { return printerInstalled_; }
    // Where the open and save dialogs start.
    void setDialogFolder(const QString& folder) { dialogFolder_ = folder; }
    // "Veranstaltung": heads the web report (and so its printout); empty = none.
    void setEventName(std::string name) { eventName_ = std::move(name); }
    const std::string& eventName() const { return eventName_; }

    // From the press of an office button (or the save dialog's Word type) until its end has been
    // reported.
    bool officeExportRunning() const;
    // Waits up to bound for a running office export and reports its end; true when none runs.
    bool waitForOfficeExport(std::chrono::milliseconds bound);

signals:
    // After a protocol load, whatever it ended with: the columns and the export buttons follow
    // the table.
    void tableLoaded();
    // An office program's export started, or its end has been reported: its button shows it.
    void officeExportRunningChanged(OfficeProgram program, bool running);
    // An office export started or ended (the save dialog's Word type too): the export buttons
    // take presses again, or no longer.
    void exportButtonsOutdated();

private:
    enum class ReportUse { Open, Print };
    void writeReport(ReportUse use);
    void saveWordDocument(const QString& fileName);
    // File dialogs leave the process in the folder of the chosen file, which is where the
    // autosave and the report then land.
    void enterFolderOf(const QString& fileName);
    // Runs job off the window's thread; program's button shows it running until its end is
    // reported (none for the save dialog's Word type).
    void runOfficeExport(std::optional<OfficeProgram> program,
                         std::function<void(OfficeExports&)> job);
    void showRunning(std::optional<OfficeProgram> program, bool running);
    const ParticipantList& participants() const;
    // The event's name and today's date (dd.mm.yyyy) for the web report.
    ReportHeading reportHeading() const;

    struct Office;

    Parts parts_;
    QString dialogFolder_;
    std::string eventName_;
    bool printerInstalled_ = false;
    // Shared with the running export, which may outlive the commands at shutdown.
    std::shared_ptr<Office> office_;
    std::unique_ptr<OfficeExportRunner> runner_;
};
