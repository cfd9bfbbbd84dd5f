#include "app/RaceSession.h"

#include "app/LiveResults.h"
#include "app/ProtocolPanelCommands.h"
#include "app/TimerTickAlarm.h"
#include "barrier/LightBarrier.h"
#include "base/ApplicationTitle.h"
#include "base/FileEncoding.h"
#include "base/ProgramVersion.h"
#include "base/RaceTimerError.h"
#include "gui/FileDialogs.h"
#include "gui/HelpEngine.h"
#include "gui/HelpFile.h"
#include "gui/RaceWindow.h"
#include "gui/Shell.h"
#include "gui/dialogs/AssignFinishDialog.h"
#include "gui/dialogs/SettingsDialog.h"
#include "journal/RaceJournal.h"
#include "recovery/CrashRecovery.h"
#include "recovery/SessionRecovery.h"
#include "reports/DialogFileTypes.h"
#include "reports/ExportButtons.h"
#include "reports/HtmlReport.h"
#include "reports/WordExport.h"
#include "settings/Registry.h"
#include "timing/StartNumberEntry.h"
#include "timing/TickCounter.h"
#include "timing/YesNoQuestion.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {
const QString kVersionSuffix = QLatin1Char(' ') + QLatin1String(kProgramVersion);
const QString kRecoveryFailingCaption =
    QStringLiteral(" - Wiederherstellungsdatei kann nicht geschrieben werden!");
const QString kJournalFailingCaption =
    QStringLiteral(" - Rennjournal kann nicht geschrieben werden!");

// The journal's caption, with the reason where its file or folder is refused for good.
QString journalFailingCaption(AppendResult why) {
    switch (why) {
    case AppendResult::NotRegularFile:
        return QStringLiteral(" - Rennjournal kann nicht geschrieben werden: die Journaldatei "
                              "ist keine gewöhnliche Datei!");
    case AppendResult::SymbolicLink:
        return QStringLiteral(" - Rennjournal kann nicht geschrieben werden: die Journaldatei "
                              "oder ihr Ordner ist eine symbolische Verknüpfung!");
    case AppendResult::Written:
    case AppendResult::Failed:
        break;
    }
    return kJournalFailingCaption;
}
} // namespace

RaceSession::RaceSession(SessionServices services)
    : services_(std::move(services)), comPort_(services_.serialLine, services_.ticks, errors()) {
    window_ = std::make_unique<RaceWindow>(table_, wallClock(), errors());
    race_ = std::make_unique<RaceControl>(table_, services_.ticks, window_->startNumberInput(),
                                          services_.question);
    window_->followRace(*race_);
    // The save, print and office buttons follow the protocol after each command that changes
    // its rows.
    connect(race_.get(), &RaceControl::exportStateChanged, this, [this] { updateExportButtons(); });
    recovery_ = std::make_unique<CrashRecovery>(CrashRecovery::Parts{
        .table = table_,
        .fileSettings = fileSettings_,
        .race = *race_,
        .question = services_.question,
        .clock = wallClock(),
        .errors = errors(),
        // Safe from the recovery store's thread, also while the session ends.
        .post = posted_.poster(),
    });
    connect(recovery_.get(), &CrashRecovery::tableLoaded, this, [this] { followLoadedTable(); });
    connect(recovery_.get(), &CrashRecovery::restoreEnded, this,
            [this](const std::optional<ErrorBoxMessage>& loadError) {
                commands_->showErrorBox(loadError);
            });
    connect(recovery_.get(), &CrashRecovery::failingChanged, this, [this] { updateCaption(); });
    // Every command's changes of the protocol and the race end in the recovery snapshot.
    connect(&table_, &ProtocolTable::cellChanged, this, [this] { recovery_->stateChanged(); });
    connect(&table_, &ProtocolTable::rowsChanged, this, [this] { recovery_->stateChanged(); });
    connect(race_.get(), &RaceControl::raceEnded, this, [this] { recovery_->stateChanged(); });
    connect(race_.get(), &RaceControl::openFinishTimesChanged, this,
            [this] { recovery_->stateChanged(); });
    connect(race_.get(), &RaceControl::scheduleChanged, this,
            [this] { recovery_->stateChanged(); });

    race_->initialize();
    if (!services_.alarm)
        ownAlarm_ = std::make_unique<TimerTickAlarm>(services_.ticks);
    race_->setAlarm(services_.alarm ? services_.alarm : ownAlarm_.get());
    race_->setWallClock(&wallClock());
    const auto recordInJournal = [this](const JournalEntry& entry) { journal_->record(entry); };
    if (!services_.dataFolder.isEmpty()) {
        // Before the start-up restores anything: a restored protocol is an entry too.
        journal_ =
            std::make_unique<RaceJournal>(RaceJournal::folderIn(services_.dataFolder), wallClock());
        journal_->setWriteListener([this, post = posted_.poster()](bool written) {
            post([this, written] { journalWritten(written); });
        });
        connect(race_.get(), &RaceControl::journalEntry, this, recordInJournal);
        // Marks where a session begins, and shows a journal that cannot be written at once.
        journal_->record(JournalEntry::of(JournalEvent::ProgramStart, services_.ticks.now()));
    }
    live_ =
        std::make_unique<LiveResults>(table_, *race_, services_.ticks, wallClock(), *window_,
                                      errors(), services_.liveOnLoopbackOnly, services_.liveLimits);
    barrier_ = std::make_unique<LightBarrier>(comPort_, *race_);
    barrier_->initialize();
    window_->followBarrier(*barrier_);
    startNumbers_ = std::make_unique<StartNumberEntry>(table_, *race_, window_->startNumberInput());
    if (journal_) {
        connect(barrier_.get(), &LightBarrier::journalEntry, this, recordInJournal);
        connect(startNumbers_.get(), &StartNumberEntry::journalEntry, this, recordInJournal);
    }
    commands_ = std::make_unique<ProtocolPanelCommands>(ProtocolPanelCommands::Parts{
        .dialogs = services_.dialogs,
        .shell = services_.shell,
        .errors = errors(),
        .wallClock = wallClock(),
        .table = table_,
        .startNumbers = *startNumbers_,
        .automation = services_.automation,
        .cursor = services_.cursor,
        .applicationTitle = applicationTitle_,
        .fileSettings = fileSettings_,
        .saveNameFilters = saveNameFilters_,
        .filterIndex = kept_.filterIndex,
        .wordTemplatePath = [this] { return wordTemplatePath(); },
        .participants = &race_->participants(),
    });
    connect(commands_.get(), &ProtocolPanelCommands::tableLoaded, this,
            [this] { followLoadedTable(); });
    connect(commands_.get(), &ProtocolPanelCommands::officeExportRunningChanged, window_.get(),
            &RaceWindow::showOfficeExportRunning);
    connect(commands_.get(), &ProtocolPanelCommands::exportButtonsOutdated, this,
            [this] { updateExportButtons(); });
    connectWindow();
    startUp();

    settingsDialog_ = new SettingsDialog(window_.get());
    assignFinishDialog_ = new AssignFinishDialog(window_.get());
    assignStartDialog_ = new AssignFinishDialog(window_.get(), AssignFinishDialog::Kind::Start);
    settingsDialog_->setPreviewAccuracy([this](int accuracy) { window_->showAccuracy(accuracy); });
    settingsDialog_->setPolaritySource([this] { return barrier_->settings().polarity; });
    barrier_->fillPortList(*settingsDialog_);
    // The number box has the focus: typing a number is the operator's first act.
    window_->focusStartNumber();
}

RaceSession::~RaceSession() {
    // A running office export hands its end back to the controls: the commands go first.
    commands_.reset();
    // Without shutDown (a failed start, a test) the last change still reaches the file.
    recovery_->writeQueuedSnapshot();
    // The port's thread hands edges to the barrier, which uses the controls: it ends first,
    // with the edges it still has handled.
    comPort_.close();
    // The journal writes what still waits when it ends, after this session is gone.
    if (journal_)
        journal_->setWriteListener(nullptr);
    // What the members still signal while they go reaches none of the session's handlers.
    QObject::disconnect(&table_, nullptr, this, nullptr);
    QObject::disconnect(race_.get(), nullptr, this, nullptr);
    QObject::disconnect(barrier_.get(), nullptr, this, nullptr);
    QObject::disconnect(startNumbers_.get(), nullptr, this, nullptr);
    QObject::disconnect(window_.get(), nullptr, this, nullptr);
}

void RaceSession::connectWindow() {
    RaceWindow* w = window_.get();
    connect(w, &RaceWindow::startRequested, this, reported([this] { race_->start(); }));
    connect(w, &RaceWindow::stopRequested, this, reported([this] { race_->stop(); }));
    connect(w, &RaceWindow::resetRequested, this, reported([this] { race_->reset(); }));
    connect(w, &RaceWindow::endRequested, this, reported([this] { race_->endRace(); }));
    connect(w, &RaceWindow::takeBackRequested, this, reported([this] { race_->takeBackFinish(); }));
    connect(w, &RaceWindow::clockTicked, this, reported([this] { race_->clockTick(); }));
    connect(w, &RaceWindow::helpRequested, this, reported([this] { openHelp(); }));
    connect(w, &RaceWindow::settingsRequested, this, reported([this] { openSettings(); }));
    connect(w, &RaceWindow::printRequested, this, reported([this] { commands_->printReport(); }));
    connect(w, &RaceWindow::loadProtocolRequested, this,
            reported([this] { commands_->loadProtocol(); }));
    connect(w, &RaceWindow::saveProtocolRequested, this,
            reported([this] { commands_->saveProtocol(); }));
    connect(w, &RaceWindow::reportRequested, this, reported([this] { commands_->openReport(); }));
    connect(w, &RaceWindow::wordDocumentRequested, this,
            reported([this] { commands_->openWordDocument(); }));
    connect(w, &RaceWindow::spreadsheetRequested, this,
            reported([this] { commands_->openSpreadsheet(); }));
    connect(w, &RaceWindow::loadStartListRequested, this,
            reported([this] { commands_->loadStartList(); }));
    connect(w, &RaceWindow::startNumberEntered, this,
            reported([this] { startNumbers_->enterPressed(); }));
    connect(w, &RaceWindow::startNumberKeyReleased, this,
            reported([this] { startNumbers_->keyReleased(); }));
    connect(w, &RaceWindow::startLedClicked, this,
            reported([this] { barrier_->toggleStartLed(); }));
    connect(w, &RaceWindow::stopLedClicked, this, reported([this] { barrier_->toggleStopLed(); }));
    connect(w, &RaceWindow::assignFinishRequested, this,
            reported([this] { openAssignFinish(std::nullopt); }));
    connect(w, &RaceWindow::openFinishClicked, this, [this](std::int32_t tick) {
        reportingErrors(errors(), [this, tick] { openAssignFinish(tick); })();
    });
    connect(w, &RaceWindow::assignStartRequested, this,
            reported([this] { openAssignStart(std::nullopt); }));
    connect(w, &RaceWindow::openStartClicked, this, [this](std::int32_t tick) {
        reportingErrors(errors(), [this, tick] { openAssignStart(tick); })();
    });
    connect(w, &RaceWindow::confirmNotStartedRequested, this, [this](const QString& number) {
        reportingErrors(errors(), [&] { race_->confirmNotStarted(number.toStdString()); })();
    });
    connect(w, &RaceWindow::dismissMissedStartRequested, this, [this](const QString& number) {
        reportingErrors(errors(), [&] { race_->dismissMissedStart(number.toStdString()); })();
    });
    connect(w, &RaceWindow::logoClicked, this,
            reported([this] { services_.shell.openUrl(kMakerWebAddress); }));
    w->setCloseCheck([this] { return confirmClose(); });
    connectCorrections();
}

void RaceSession::connectCorrections() {
    // The window names the competitor by his number; race control checks and corrects. Each
    // handler reports its own error, as reported() does for the commands without arguments.
    RaceWindow* w = window_.get();
    const auto run = [this](auto command) { reported(std::move(command))(); };
    connect(w, &RaceWindow::swapTimesRequested, this,
            [this, run](const QString& number, const QString& other) {
                run([&] { race_->swapFinishTimes(number.toStdString(), other.toStdString()); });
            });
    connect(w, &RaceWindow::handTimeRequested, this,
            [this, run](const QString& number, const QString& time) {
                run([&] { race_->setHandTime(number.toStdString(), time.toStdString()); });
            });
    connect(w, &RaceWindow::withdrawStartRequested, this, [this, run](const QString& number) {
        run([&] { race_->withdrawStart(number.toStdString()); });
    });
    connect(w, &RaceWindow::statusRequested, this,
            [this, run](const QString& number, CompetitorStatus status) {
                run([&] { race_->setStatus(number.toStdString(), status); });
            });
    connect(w, &RaceWindow::clearStatusRequested, this, [this, run](const QString& number) {
        run([&] { race_->clearStatus(number.toStdString()); });
    });
}

void RaceSession::startUp() {
    // In this order; the first step that fails ends the start-up and is reported, and the
    // window opens all the same.
    try {
        applicationTitle_ = ::applicationTitle(services_.executablePath);
        QCoreApplication::setApplicationName(applicationTitle_);
        registryPath_ = ::registryPath(applicationTitle_.toStdString());
        window_->setWindowTitle(applicationTitle_ + kVersionSuffix);

        // The clock display's own defaults, kept where no stored colour replaces them.
        ClockColors colors = window_->clockColors();
        colors.raceClock = Colors::Yellow;
        colors.competitorClock = Colors::Lime;
        window_->setClockColors(colors);

        wordTemplatePath_ = changeFileExt(services_.executablePath, QStringLiteral(".doc"));
        if (!services_.dataFolder.isEmpty())
            userWordTemplatePath_ = services_.dataFolder + QLatin1Char('/') + applicationTitle_ +
                                    QStringLiteral(".doc");

        fileTypeNames_ = loadFileTypeNames(services_.registry);
        StoredSettings stored = currentSettings();
        stored.left.reset(); // the window system places the window until bounds are stored
        stored.top.reset();
        loadSettings(services_.registry, registryPath_, stored);
        applySettings(stored);
        tellSettingsNotWritable();
        saveNameFilters_ = dialogNameFilters(saveDialogFilter(
            fileTypeNames_.csv, fileTypeNames_.word, fileTypeNames_.html, fileTypeNames_.text));

        // The manual is a web page; its own name keeps it apart from the web report, which is
        // written as <title>.html into the current folder, possibly the program's own.
        helpFilePath_ = findHelpFile(services_.executablePath);

        table_.setupTable();
        window_->showAccuracy(race_->accuracy());
        barrier_->scanComPorts();
        commands_->setDialogFolder(QFileInfo(services_.executablePath).absolutePath());
        window_->showTime(0, 0);
        window_->showTime(1, 0);

        // Before the port opens: no light-barrier event may meet a half-restored race.
        if (const auto notice = recovery_->recoverLastSession(services_.recoveryFolder,
                                                              applicationTitle_, services_.bootId))
            errors().report(*notice);
        barrier_->openConfiguredPort();

        commands_->refreshPrinters();
        updateExportButtons();
    } catch (const RaceTimerError& e) {
        errors().report(e.what());
    }
}

bool RaceSession::confirmClose() {
    // Who is still out: the operator sees it before the program ends.
    const int onCourse = countCompetitors(table_).onCourse;
    services_.question.setQuestion(onCourse > 0 ? "Beenden?\nNoch " + std::to_string(onCourse) +
                                                      " auf der Strecke."
                                                : std::string("Beenden?"));
    if (!race_->clockRunning() && !table_.modified())
        return true;
    services_.question.setActiveButton(YesNoQuestion::Focus::Keep);
    return services_.question.showModal() == YesNoQuestion::kYes;
}

void RaceSession::tellSettingsNotWritable() {
    const auto why = services_.registry.whyNotWritable(registryPath_);
    if (!why)
        return;
    settingsNotWritableTold_ = true;
    // Reported, not raised: the start-up goes on with its later steps.
    errors().report("Die Einstellungen werden beim Beenden nicht gespeichert: " + *why);
}

void RaceSession::shutDown() {
    // Every step runs, whatever failed before it: a refused settings write must not cost the
    // protocol its autosave or leave the port open. Each failure is still reported.
    const auto step = [this](const auto& action) {
        try {
            action();
        } catch (const RaceTimerError& e) {
            errors().report(e.what());
        }
    };
    step([this] {
        try {
            saveSettings(services_.registry, registryPath_, currentSettings());
        } catch (const RaceTimerError&) {
            // Already told at start-up; saying it again at every close helps nobody.
            if (!settingsNotWritableTold_)
                throw;
        }
    });
    step([this] { barrier_->closePort(); });
    // A running office export gets a while to finish (a Word document being saved); then the
    // shutdown goes on without it.
    step([this] { commands_->waitForOfficeExport(OfficeExportRunner::kShutdownWait); });
    // Anything but a clean autosave keeps the recovery file.
    std::optional<ErrorBoxMessage> autosaveError = ErrorBoxMessage{};
    step([this, &autosaveError] {
        autosaveError = autosaveProtocol(table_, fileSettings_, applicationTitle_);
        commands_->showErrorBox(autosaveError);
    });
    recovery_->endSession(!autosaveError, RaceJournal::kShutdownWait);
}

std::vector<std::string> RaceSession::stopWriters(std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + bound;
    const auto left = [deadline] {
        return std::max(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
            std::chrono::milliseconds(0));
    };
    // Both end meanwhile: the journal may still have entries to write, the recovery store has
    // just written its last.
    if (journal_)
        journal_->requestStop();
    std::vector<std::string> stillWriting;
    if (!recovery_->stopWriting(left()))
        stillWriting.emplace_back("Wiederherstellungsdatei");
    if (journal_ && !journal_->stop(left()))
        stillWriting.emplace_back("Rennjournal");
    return stillWriting;
}

QString RaceSession::recoveryFileName() const {
    return recovery_->fileName();
}

void RaceSession::flushRecovery() {
    recovery_->flush();
}

bool RaceSession::recoveryUpToDate() const {
    return recovery_->upToDate();
}

int RaceSession::livePort() const {
    return live_->port();
}

void RaceSession::journalWritten(bool written) {
    if (written == !journalFailing_)
        return;
    journalFailing_ = !written;
    updateCaption();
}

void RaceSession::followLoadedTable() {
    table_.resetColumnWidths();
    updateExportButtons();
}

void RaceSession::updateExportButtons() {
    // Race control asks before the commands exist, and after they are gone.
    const bool printerInstalled = commands_ && commands_->printerInstalled();
    const ExportButtonStates states =
        decideExportButtons(table_, printerInstalled, QFileInfo::exists(wordTemplatePath()));
    const bool officeFree = !commands_ || !commands_->officeExportRunning();
    window_->showExportButtons(states, officeFree);
}

void RaceSession::updateCaption() {
    // Shown in the caption, not in a box: a modal box in a race would swallow F5 and F9.
    QString caption = applicationTitle_ + kVersionSuffix;
    if (recovery_->failing())
        caption += kRecoveryFailingCaption;
    if (journalFailing_)
        caption += journalFailingCaption(journal_->lastFailure());
    window_->setWindowTitle(caption);
}

void RaceSession::applySettings(const StoredSettings& s) {
    kept_ = s;
    barrier_->setSettings(s.barrier());
    live_->setPort(s.livePort);
    race_->setAccuracy(s.accuracy);
    race_->setFinishAssign(s.finishAssign);
    race_->setScheduleSettings(s.schedule());
    window_->setClockColors(
        {s.backgroundColor, s.raceClockColor, s.leadingZeroColor, s.competitorClockColor});
    // Each value stands as it was read: a reading that stopped after "Left" still moves the
    // window to its left edge.
    window_->setOuterBounds(s.left, s.top, QSize(s.width, s.height));
    setEventName(s.eventName);
}

void RaceSession::setEventName(std::string name) {
    eventName_ = std::move(name);
    commands_->setEventName(eventName_);
    live_->setEventName(eventName_);
}

StoredSettings RaceSession::currentSettings() const {
    StoredSettings s = kept_;
    s.setBarrier(barrier_->settings());
    s.livePort = live_->port();
    s.accuracy = race_->accuracy();
    s.finishAssign = race_->finishAssign();
    // The stored numbers stay as they are on disk unless the schedule was changed.
    if (race_->scheduleSettings() != kept_.schedule())
        s.setSchedule(race_->scheduleSettings());
    s.eventName = eventName_;
    const ClockColors colors = window_->clockColors();
    s.backgroundColor = colors.background;
    s.raceClockColor = colors.raceClock;
    s.leadingZeroColor = colors.leadingZero;
    s.competitorClockColor = colors.competitorClock;
    const QRect bounds = window_->outerBounds();
    s.left = bounds.x();
    s.top = bounds.y();
    s.width = bounds.width();
    s.height = bounds.height();
    return s;
}

void RaceSession::saveSettingsNow() {
    try {
        saveSettings(services_.registry, registryPath_, currentSettings());
    } catch (const RaceTimerError& e) {
        // Already told at start-up; the close tries again.
        if (!settingsNotWritableTold_)
            errors().report(e.what());
    }
}

void RaceSession::openHelp() {
    services_.help.showContents(helpFilePath_);
}

void RaceSession::openSettings() {
    barrier_->preparePortChoice(*settingsDialog_);
    settingsDialog_->setLivePort(live_->port());
    settingsDialog_->setFinishAssign(race_->finishAssign());
    settingsDialog_->setEventName(eventName_);
    // The schedule is the race's plan: it changes only before the first START and after RESET.
    settingsDialog_->setSchedule(race_->scheduleSettings());
    settingsDialog_->setScheduleEditable(race_->setupAllowed());
    if (settingsDialog_->showModal() == SettingsDialog::kOkResult) {
        race_->setAccuracy(2 - settingsDialog_->digitsIndex());
        race_->setFinishAssign(settingsDialog_->finishAssign());
        if (race_->setupAllowed() && settingsDialog_->schedule() != race_->scheduleSettings()) {
            race_->setScheduleSettings(settingsDialog_->schedule());
            // Written at once, not only at the close: after a crash the restore plans with the
            // stored start mode, and a race "nach Plan" must not come back "frei".
            saveSettingsNow();
        }
        setEventName(settingsDialog_->eventName());
        live_->refresh();
        // Before the port: a port that fails to open must not cost the live results' change.
        live_->setPort(settingsDialog_->livePort());
        // A port that fails to open ends the command here, with the error report.
        barrier_->applyPortChoice(*settingsDialog_);
    }
    // After Abbrechen this takes a preview back.
    window_->showAccuracy(race_->accuracy());
    window_->focusClocks();
}

void RaceSession::openAssignFinish(std::optional<std::int32_t> tick) {
    openAssign(
        *assignFinishDialog_, race_->openFinishTimes().ticks(), tick,
        race_->expectedFinisherNumber(),
        [this](std::int32_t at, const std::string& number) {
            return RaceControl::assignRefusal(race_->assignOpenFinish(at, number), number);
        },
        [this](std::int32_t at) { race_->discardOpenFinish(at); });
}

void RaceSession::openAssignStart(std::optional<std::int32_t> tick) {
    openAssign(
        *assignStartDialog_, race_->openStartTimes().ticks(), tick,
        race_->expectedOpenStarterNumber(),
        [this](std::int32_t at, const std::string& number) {
            return RaceControl::startAssignRefusal(race_->assignOpenStart(at, number), number);
        },
        [this](std::int32_t at) { race_->discardOpenStart(at); });
}

void RaceSession::openAssign(AssignFinishDialog& dialog, const std::vector<std::int32_t>& open,
                             std::optional<std::int32_t> tick, const std::string& expected,
                             const AssignOpen& assign,
                             const std::function<void(std::int32_t)>& discard) {
    const auto chosen = tick ? std::find(open.begin(), open.end(), *tick) : open.begin();
    if (chosen == open.end())
        return;
    const std::int32_t at = *chosen;
    dialog.setTime(QString::fromStdString(race_->raceClockTextAt(at)),
                   static_cast<int>(chosen - open.begin()) + 1, static_cast<int>(open.size()));
    dialog.setNumber(QString::fromStdString(expected));
    dialog.setAssign([assign, at](const std::string& typed) {
        // Looked up as the protocol's files hold numbers, as the number box does.
        return assign(at, fittedToFileEncoding(typed));
    });
    dialog.setDiscard([discard, at] { discard(at); });
    dialog.setRiderOf([this](const std::string& typed) { return riderOf(typed); });
    dialog.showModal();
    window_->focusStartNumber();
}

QString RaceSession::riderOf(const std::string& typed) const {
    const Participant* rider = race_->participants().find(fittedToFileEncoding(typed));
    if (rider == nullptr)
        return QString();
    const QString name = QString::fromStdString(rider->name);
    const QString category = QString::fromStdString(rider->category);
    if (name.isEmpty() || category.isEmpty())
        return name + category;
    return QStringLiteral("%1 (%2)").arg(name, category);
}

QString RaceSession::wordTemplatePath() const {
    return chooseWordTemplate(wordTemplatePath_, userWordTemplatePath_);
}
