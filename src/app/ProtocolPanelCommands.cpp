/*
 * Carries out the protocol panel's commands: office exports, the HTML report, and loading and
 * saving through the file dialogs. Office exports work on copies of the table and the riders,
 * taken at the moment of the command, and run one at a time through the runner, whose finish
 * callback updates the buttons and reports a failure. The other commands finish their file work
 * before they return and show its errors in a box. Loading and saving share the dialog folder, so
 * each dialog starts where the last chosen file was.
 */
#include "app/ProtocolPanelCommands.h"

#include "base/ErrorReport.h"
#include "base/RaceTimerError.h"
#include "base/WallClock.h"
#include "base/files/TimeStampName.h"
#include "gui/FileDialogs.h"
#include "gui/Shell.h"
#include "reports/CsvFile.h"
#include "reports/DialogFileTypes.h"
#include "reports/HtmlReport.h"
#include "reports/OfficeExports.h"
#include "reports/ProtocolFile.h"
#include "reports/ScreenCursor.h"
#include "timing/ProtocolTable.h"
#include "timing/StartNumberEntry.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <utility>

namespace {

// The protocol as it stands now, for an export that reads it on another thread while the race
// goes on.
std::shared_ptr<const ProtocolContent> snapshotOf(const ProtocolContent& table) {
    return std::make_shared<const ProtocolContent>(table);
}

// The riders as they stand now, for the same export: a list loaded meanwhile changes nothing.
std::shared_ptr<const ParticipantList> ridersOf(const ParticipantList& participants) {
    return std::make_shared<const ParticipantList>(participants);
}
} // namespace

// The office exports and the cursor they set from their thread; a running export holds them.
struct ProtocolPanelCommands::Office {
    // The cursor must be declared before the exports: they are built with a reference to it, and
    // members are destroyed in reverse order, so it also outlives them.
    Office(AutomationFactory& automation, std::shared_ptr<ScreenCursor> queuedCursor)
        : cursor(std::move(queuedCursor)), exports(automation, *cursor) {}
    std::shared_ptr<ScreenCursor> cursor;
    OfficeExports exports;
};

// Without both an automation factory and a cursor office_ stays null. The open commands then do
// nothing, while saveWordDocument throws.
ProtocolPanelCommands::ProtocolPanelCommands(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)),
      runner_(std::make_unique<OfficeExportRunner>(*this)) {
    if (parts_.automation && parts_.cursor)
        office_ =
            std::make_shared<Office>(*parts_.automation, runner_->queuedCursor(*parts_.cursor));
}

ProtocolPanelCommands::~ProtocolPanelCommands() {
    // The runner goes first, while the parts that its finish callback uses through this object
    // still exist.
    runner_.reset();
}

// A second call during a running export is dropped without a message. The time and the template
// path are read here and captured by value, so the job needs nothing from this object while it
// runs.
void ProtocolPanelCommands::openWordDocument() {
    if (!office_ || runner_->running())
        return;
    const auto table = snapshotOf(parts_.table);
    const auto riders = ridersOf(participants());
    const QString templatePath = parts_.wordTemplatePath();
    const QDateTime now = parts_.wallClock.now();
    runOfficeExport(OfficeProgram::WordProcessor,
                    [table, riders, templatePath, now](OfficeExports& exports) {
                        exports.openWordDocument(*table, templatePath, now, *riders);
                    });
}

// Callers get a reference in either case, so the empty list is static: it must outlive the call.
const ParticipantList& ProtocolPanelCommands::participants() const {
    static const ParticipantList none;
    return parts_.participants ? *parts_.participants : none;
}

ReportHeading ProtocolPanelCommands::reportHeading() const {
    return {eventName_,
            parts_.wallClock.now().date().toString(QStringLiteral("dd.MM.yyyy")).toStdString()};
}

void ProtocolPanelCommands::saveWordDocument(const QString& fileName) {
    // A save that writes nothing says so: the operator must not leave believing he has the file.
    // Without a template of the operator's own the document starts empty, so the first save
    // on a fresh installation works too.
    QString templatePath = parts_.wordTemplatePath();
    if (!QFileInfo(templatePath).isFile())
        templatePath.clear();
    if (!office_)
        throw RaceTimerError(wordDocumentNotWritten(fileName) + "Keine Textverarbeitung");
    if (runner_->running())
        throw RaceTimerError(wordDocumentNotWritten(fileName) +
                             "Eine Ausgabe an die Textverarbeitung oder Tabellenkalkulation "
                             "läuft noch");
    const auto table = snapshotOf(parts_.table);
    const auto riders = ridersOf(participants());
    // No program is named, so no running indicator is switched for a save; showRunning then just
    // has the buttons refreshed.
    runOfficeExport(std::nullopt, [table, riders, templatePath, fileName](OfficeExports& exports) {
        exports.saveWordDocument(*table, templatePath, fileName, *riders);
    });
}

void ProtocolPanelCommands::openSpreadsheet() {
    if (!office_ || runner_->running())
        return;
    const auto table = snapshotOf(parts_.table);
    const auto riders = ridersOf(participants());
    runOfficeExport(OfficeProgram::Spreadsheet, [table, riders](OfficeExports& exports) {
        exports.openSpreadsheet(*table, *riders);
    });
}

// Hands the job to the runner and shows the export as running if it was accepted. The job holds
// its own share of office_, so the exports and their cursor live until it is done, even if this
// object lets go of them earlier.
void ProtocolPanelCommands::runOfficeExport(std::optional<OfficeProgram> program,
                                            std::function<void(OfficeExports&)> job) {
    const bool started = runner_->start(
        [office = office_, job = std::move(job)] { job(office->exports); },
        [this, program](std::exception_ptr error) {
            // Comes before the error check, so a failed export ends the running display just as a
            // successful one does.
            showRunning(program, false);
            // Reported here, on the window's thread, as the command's own error.
            if (error)
                reportingErrors(parts_.errors, [&error] { std::rethrow_exception(error); })();
        });
    if (started)
        showRunning(program, true);
}

void ProtocolPanelCommands::showRunning(std::optional<OfficeProgram> program, bool running) {
    if (program)
        emit officeExportRunningChanged(*program, running);
    emit exportButtonsOutdated();
}

bool ProtocolPanelCommands::officeExportRunning() const {
    return runner_->running();
}

bool ProtocolPanelCommands::waitForOfficeExport(std::chrono::milliseconds bound) {
    return runner_->waitFor(bound);
}

void ProtocolPanelCommands::loadStartList() {
    const auto file =
        parts_.dialogs.openFile(dialogFolder_, dialogNameFilters(kStartListDialogFilter));
    if (!file)
        return;
    // The folder is entered before the file is read, so the next dialog starts there even if this
    // list cannot be loaded.
    enterFolderOf(*file);
    parts_.startNumbers.loadStartListFile(*file);
}

void ProtocolPanelCommands::openReport() {
    writeReport(ReportUse::Open);
}

void ProtocolPanelCommands::printReport() {
    writeReport(ReportUse::Print);
}

// Writes the report anew for either use and hands it to the shell only if the writing gave no
// error and the file exists.
void ProtocolPanelCommands::writeReport(ReportUse use) {
    const QString name = htmlReportFileName(parts_.applicationTitle);
    if (const auto error =
            writeHtmlReportRefusingLinks(parts_.table, parts_.applicationTitle.toStdString(), name,
                                         participants(), reportHeading())) {
        // An older report of the same name is not opened or printed in place of this one.
        showErrorBox(error);
        return;
    }
    if (!QFileInfo::exists(name))
        return;
    // A relative name depends on the current folder, which enterFolderOf changes, so the shell is
    // given the full path.
    const QString path = QFileInfo(name).absoluteFilePath();
    if (use == ReportUse::Print) {
        refreshPrinters();
        parts_.shell.printDocument(path);
    } else {
        parts_.shell.openDocument(path);
    }
}

// A cancelled dialog leaves the remembered filter and folder alone. After a choice both are kept
// even if the save then fails.
void ProtocolPanelCommands::saveProtocol() {
    const auto choice =
        parts_.dialogs.saveFile(dialogFolder_, timeStampName(parts_.wallClock.now()),
                                parts_.saveNameFilters, parts_.filterIndex);
    if (!choice)
        return;
    parts_.filterIndex = choice->filterIndex;
    enterFolderOf(choice->fileName);
    const QString& name = choice->fileName;
    switch (saveFileTypeForIndex(choice->filterIndex)) {
    case SaveFileType::Csv:
        showErrorBox(saveCsvFile(parts_.table, name, participants()));
        break;
    case SaveFileType::Html:
        showErrorBox(writeHtmlReport(parts_.table, parts_.applicationTitle.toStdString(), name,
                                     participants(), reportHeading()));
        break;
    case SaveFileType::Word:
        // Unlike the other types this one only starts the writing, and the runner's callback
        // reports a later failure. A refusal to start is thrown to the caller instead of being
        // shown in the error box here.
        saveWordDocument(choice->fileName);
        break;
    case SaveFileType::Text:
        showErrorBox(saveProtocolFile(parts_.table, parts_.fileSettings, name));
        break;
    }
}

void ProtocolPanelCommands::loadProtocol() {
    const auto file = parts_.dialogs.openFile(dialogFolder_, dialogNameFilters(kOpenDialogFilter));
    if (!file)
        return;
    enterFolderOf(*file);
    // Set up after the cancel check, so a dismissed dialog emits nothing. From here on the signal
    // goes out on leaving the function, after any error box, and also when the loader refuses the
    // file or throws.
    const auto follow = qScopeGuard([this] { emit tableLoaded(); });
    const LoadResult result = loadProtocolFile(parts_.table, parts_.fileSettings, *file);
    showErrorBox(result.error);
}

// Moves the folder of the whole process, not just the dialogs' one: from here on relative file
// names resolve against the chosen file's folder.
void ProtocolPanelCommands::enterFolderOf(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    QDir::setCurrent(folder);
    dialogFolder_ = folder;
}

void ProtocolPanelCommands::showErrorBox(const std::optional<ErrorBoxMessage>& error) {
    if (error)
        parts_.dialogs.showErrorBox(*error);
}

void ProtocolPanelCommands::refreshPrinters() {
    // Keeps the answer of the last query; a printer added or removed later shows up at the next
    // refresh.
    printerInstalled_ = !parts_.shell.printers().empty();
}
