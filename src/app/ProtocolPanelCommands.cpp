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
} // namespace

// The office exports and the cursor they set from their thread; a running export holds them.
struct ProtocolPanelCommands::Office {
    Office(AutomationFactory& automation, std::shared_ptr<ScreenCursor> queuedCursor)
        : cursor(std::move(queuedCursor)), exports(automation, *cursor) {}
    std::shared_ptr<ScreenCursor> cursor;
    OfficeExports exports;
};

ProtocolPanelCommands::ProtocolPanelCommands(ProtocolPanelWindow window)
    : window_(std::move(window)), runner_(std::make_unique<OfficeExportRunner>(window_.receiver)) {
    if (window_.automation && window_.cursor)
        office_ =
            std::make_shared<Office>(*window_.automation, runner_->queuedCursor(*window_.cursor));
}

ProtocolPanelCommands::~ProtocolPanelCommands() {
    runner_.reset();
}

void ProtocolPanelCommands::openWordDocument() {
    if (!office_ || runner_->running())
        return;
    const auto table = snapshotOf(window_.table);
    const QString templatePath = window_.wordTemplatePath();
    const QDateTime now = window_.wallClock.now();
    runOfficeExport(OfficeProgram::WordProcessor,
                    [table, templatePath, now](OfficeExports& exports) {
                        exports.openWordDocument(*table, templatePath, now);
                    });
}

void ProtocolPanelCommands::saveWordDocument(const QString& fileName) {
    // A save that writes nothing says so: the operator must not leave believing he has the file.
    // Without a template of the operator's own the document starts empty, so the first save
    // on a fresh installation works too.
    QString templatePath = window_.wordTemplatePath();
    if (!QFileInfo(templatePath).isFile())
        templatePath.clear();
    if (!office_)
        throw RaceTimerError(wordDocumentNotWritten(fileName) + "Keine Textverarbeitung");
    if (runner_->running())
        throw RaceTimerError(wordDocumentNotWritten(fileName) +
                             "Eine Ausgabe an die Textverarbeitung oder Tabellenkalkulation "
                             "läuft noch");
    const auto table = snapshotOf(window_.table);
    runOfficeExport(std::nullopt, [table, templatePath, fileName](OfficeExports& exports) {
        exports.saveWordDocument(*table, templatePath, fileName);
    });
}

void ProtocolPanelCommands::openSpreadsheet() {
    if (!office_ || runner_->running())
        return;
    const auto table = snapshotOf(window_.table);
    runOfficeExport(OfficeProgram::Spreadsheet,
                    [table](OfficeExports& exports) { exports.openSpreadsheet(*table); });
}

void ProtocolPanelCommands::runOfficeExport(std::optional<OfficeProgram> program,
                                            std::function<void(OfficeExports&)> job) {
    const bool started = runner_->start(
        [office = office_, job = std::move(job)] { job(office->exports); },
        [this, program](std::exception_ptr error) {
            showRunning(program, false);
            // Reported here, on the window's thread, as the command's own error.
            if (error)
                reportingErrors(window_.errors, [&error] { std::rethrow_exception(error); })();
        });
    if (started)
        showRunning(program, true);
}

void ProtocolPanelCommands::showRunning(std::optional<OfficeProgram> program, bool running) {
    if (program && window_.showRunning)
        window_.showRunning(*program, running);
    window_.updateExportButtons();
}

bool ProtocolPanelCommands::officeExportRunning() const {
    return runner_->running();
}

bool ProtocolPanelCommands::waitForOfficeExport(std::chrono::milliseconds bound) {
    return runner_->waitFor(bound);
}

void ProtocolPanelCommands::loadStartList() {
    const auto file = window_.dialogs.openFile(dialogFolder_);
    if (!file)
        return;
    enterFolderOf(*file);
    window_.startNumbers.loadStartListFile(*file);
}

void ProtocolPanelCommands::openReport() {
    writeReport(ReportUse::Open);
}

void ProtocolPanelCommands::printReport() {
    writeReport(ReportUse::Print);
}

void ProtocolPanelCommands::writeReport(ReportUse use) {
    const QString name = htmlReportFileName(window_.applicationTitle);
    if (const auto error = writeHtmlReportRefusingLinks(
            window_.table, window_.applicationTitle.toStdString(), name)) {
        // An older report of the same name is not opened or printed in place of this one.
        showErrorBox(error);
        return;
    }
    if (!QFileInfo::exists(name))
        return;
    const QString path = QFileInfo(name).absoluteFilePath();
    if (use == ReportUse::Print) {
        refreshPrinters();
        window_.shell.printDocument(path);
    } else {
        window_.shell.openDocument(path);
    }
}

void ProtocolPanelCommands::saveProtocol() {
    const auto choice =
        window_.dialogs.saveFile(dialogFolder_, timeStampName(window_.wallClock.now()),
                                 window_.saveNameFilters, window_.filterIndex);
    if (!choice)
        return;
    window_.filterIndex = choice->filterIndex;
    enterFolderOf(choice->fileName);
    const QString& name = choice->fileName;
    switch (saveFileTypeForIndex(choice->filterIndex)) {
    case SaveFileType::Csv:
        showErrorBox(saveCsvFile(window_.table, name));
        break;
    case SaveFileType::Html:
        showErrorBox(writeHtmlReport(window_.table, window_.applicationTitle.toStdString(), name));
        break;
    case SaveFileType::Word:
        saveWordDocument(choice->fileName);
        break;
    case SaveFileType::Text:
        showErrorBox(saveProtocolFile(window_.table, window_.fileSettings, name));
        break;
    }
}

void ProtocolPanelCommands::loadProtocol() {
    const auto file = window_.dialogs.openFile(dialogFolder_);
    if (!file)
        return;
    enterFolderOf(*file);
    const auto follow = qScopeGuard([this] { window_.tableLoaded(); });
    const LoadResult result = loadProtocolFile(window_.table, window_.fileSettings, *file);
    showErrorBox(result.error);
}

void ProtocolPanelCommands::enterFolderOf(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    QDir::setCurrent(folder);
    dialogFolder_ = folder;
}

void ProtocolPanelCommands::showErrorBox(const std::optional<ErrorBoxMessage>& error) {
    if (error)
        window_.dialogs.showErrorBox(*error);
}

void ProtocolPanelCommands::refreshPrinters() {
    printerInstalled_ = !window_.shell.printers().empty();
}
