#include "gui/TFormMain.h"

#include "barrier/LightBarrier.h"
#include "base/ApplicationTitle.h"
#include "base/Cp1252.h"
#include "base/RaceTimerError.h"
#include "gui/FileDialogs.h"
#include "gui/HelpEngine.h"
#include "gui/HelpFile.h"
#include "gui/LedBarrierView.h"
#include "gui/ProtocolPanelCommands.h"
#include "gui/Shell.h"
#include "gui/dialogs/TCfgDialog.h"
#include "gui/widgets/QtColor.h"
#include "gui/widgets/TBitBtnWithColor.h"
#include "gui/widgets/TLed.h"
#include "gui/widgets/TPanelTimer.h"
#include "gui/widgets/TSortGrid.h"
#include "gui/widgets/TStartNumberCombo.h"
#include "journal/RaceJournal.h"
#include "recovery/BootId.h"
#include "recovery/RecoveryStore.h"
#include "recovery/SessionRecovery.h"
#include "reports/ExportButtons.h"
#include "reports/FileDialogs.h"
#include "reports/HtmlReport.h"
#include "reports/TimeStampName.h"
#include "reports/WordExport.h"
#include "settings/Registry.h"
#include "timing/StartNumberEntry.h"
#include "timing/TickCounter.h"
#include "timing/YesNoQuestion.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <vector>

namespace {
constexpr const char* kRecoveryQuestion = "Protokoll der letzten Sitzung wiederherstellen?";
constexpr const char* kRecoveryFailingCaption =
    " - Wiederherstellungsdatei kann nicht geschrieben werden!";
constexpr const char* kJournalFailingCaption = " - Rennjournal kann nicht geschrieben werden!";

// A handler that Qt calls, reporting its error right there: Qt's widget code is built without
// exception support, so an error must not unwind through it.
template <class Handler> auto reported(ErrorReport& errors, Handler handler) {
    return [&errors, handler = std::move(handler)]() { ReportingErrors(errors, handler)(); };
}
} // namespace

TFormMain::TFormMain(FormServices services)
    : services_(std::move(services)), race_(table_, services_.ticks, *this, services_.question),
      comPort_(services_.serialLine) {
    buildWidgets();
    connectControls();
    buildMenu();
    // The grid has taken the table's change events; the recovery snapshot follows them too.
    auto& events = table_.events();
    events.cellChanged = [this, show = std::move(events.cellChanged)](int col, int row) {
        if (show)
            show(col, row);
        recoveryStateChanged();
    };
    events.rowsChanged = [this, show = std::move(events.rowsChanged)] {
        if (show)
            show();
        recoveryStateChanged();
    };

    TimerDate = new QTimer(this);
    TimerDate->setInterval(5000);
    connect(TimerDate, &QTimer::timeout, this, reported(errors(), [this] { TimerDateTimer(); }));
    TimerDate->start();
    Clock = new QTimer(this);
    // Each tick recomputes from the tick counter, so a late tick never makes the clocks drift.
    Clock->setTimerType(Qt::PreciseTimer);
    Clock->setInterval(10);
    connect(Clock, &QTimer::timeout, this, reported(errors(), [this] { race_.ClockTimer(); }));

    race_.initialize();
    if (!services_.dataFolder.isEmpty()) {
        // Before the start-up restores anything: a restored protocol is an entry too.
        journal_ =
            std::make_unique<RaceJournal>(RaceJournal::folderIn(services_.dataFolder), wallClock());
        journal_->setWriteListener([this](bool written) {
            QMetaObject::invokeMethod(
                this, [this, written] { journalWritten(written); }, Qt::QueuedConnection);
        });
        race_.setJournal([this](JournalEntry entry) { journal_->record(std::move(entry)); });
        // Marks where a session begins, and shows a journal that cannot be written at once.
        race_.journal(JournalEntry::of(JournalEvent::ProgramStart, services_.ticks.now()));
    }
    ledView_ = std::make_unique<LedBarrierView>(*LedStart, *LedStop);
    barrier_ = std::make_unique<LightBarrier>(comPort_, race_, *ledView_);
    barrier_->initialize();
    comPort_.ReportError = [this](const std::string& message) { errors().report(message); };
    connect(LedStart, &TLed::clicked, this,
            reported(errors(), [this] { barrier_->LedStartClick(); }));
    connect(LedStop, &TLed::clicked, this,
            reported(errors(), [this] { barrier_->LedStopClick(); }));
    startNumbers_ = std::make_unique<StartNumberEntry>(table_, race_, *cbStartN);
    commands_ = std::make_unique<ProtocolPanelCommands>(ProtocolPanelWindow{
        *this, services_.dialogs, services_.shell, errors(), wallClock(), table_, *startNumbers_,
        services_.automation, services_.cursor, applicationTitle_, fileSettings_, saveNameFilters_,
        kept_.FilterInd, userWordTemplatePath_, [this] { return WordTemplatePath(); },
        [this] {
            table_.LayoutColumns(SortGrid1->clientWidth());
            updateExportButtons();
        },
        [this] { updateExportButtons(); }, *sbWord, *sbExcel});
    connect(cbStartN, &TStartNumberCombo::keyDown, this, [this](int key) {
        reported(errors(), [this, key] { startNumbers_->cbStartNKeyDown(key); })();
    });
    connect(cbStartN, &TStartNumberCombo::keyUp, this,
            reported(errors(), [this] { startNumbers_->cbStartNKeyUp(); }));
    connect(sbLoadList, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->sbLoadListClick(); }));
    layoutControls();
    FormCreate();

    CfgDialog = new TCfgDialog(this);
    CfgDialog->setPreviewAccuracy([this](int accuracy) { PanelTimer->ApplyAccuracy(accuracy); });
    CfgDialog->setAlgSource([this] { return barrier_->polarity(); });
    barrier_->FillPortList(*CfgDialog);
    // The number box is first in the tab order: typing a number is the operator's first act.
    cbStartN->setFocus(Qt::OtherFocusReason);
}

TFormMain::~TFormMain() {
    // A running office export hands its end back to the controls: the commands go first.
    commands_.reset();
    // Without FormDestroy (a failed start, a test) the last change still reaches the file.
    if (snapshotQueued_)
        writeRecoverySnapshot();
    // The port's thread hands events to handlers that use the controls: it ends first.
    comPort_.Close();
    comPort_.OnEdge = nullptr;
    comPort_.ReportError = nullptr;
    comPort_.OnOpen = nullptr;
    comPort_.OnClose = nullptr;
    comPort_.OnFailure = nullptr;
    // The controls show the table and race control, which are members: they go before them.
    table_.events() = {};
    race_.setJournal(nullptr);
    // The journal writes what still waits when it ends, after this window is gone.
    if (journal_)
        journal_->setWriteListener(nullptr);
    delete central_;
}

void TFormMain::connectControls() {
    connect(bHelp, &QPushButton::clicked, this, reported(errors(), [this] { bHelpClick(); }));
    connect(bCFG, &QPushButton::clicked, this, reported(errors(), [this] { bCFGClick(); }));
    connect(sbLoad, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->sbLoadClick(); }));
    connect(sbWord, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->sbWordClick(); }));
    connect(sbExcel, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->sbExcelClick(); }));
    connect(sbSave, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->sbSaveClick(); }));
    connect(sbPrint, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->sbHTMLClick(1); }));
    connect(sbHTML, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->sbHTMLClick(0); }));
}

void TFormMain::buildMenu() {
    auto item = [this](const QString& text, const QKeySequence& key, bool enabled) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(enabled);
        addAction(a);
        return a;
    };
    mStart = item(QStringLiteral("Start"), QKeySequence(Qt::Key_F5), true);
    mStop = item(QStringLiteral("Sto&pp"), QKeySequence(Qt::Key_F9), false);
    mReset = item(QStringLiteral("0,00"), QKeySequence(), false);
    settingsItem = item(QStringLiteral("&Einstellungen"), QKeySequence(Qt::ALT | Qt::Key_E), true);
    helpItem = item(QStringLiteral("H&ilfe"), QKeySequence(Qt::ALT | Qt::Key_I), true);
    helpKeyItem = item(QStringLiteral("Hilfe"), QKeySequence(Qt::Key_F1), true);
    printItem = item(QStringLiteral("&Drucker"), QKeySequence(Qt::ALT | Qt::Key_D), true);
    // Not Ctrl+Z: that is the number box's own undo. F8 types nothing there.
    mTakeBack = item(FromCp1252("Zieleinlauf zur\xFC"
                                "cknehmen"),
                     QKeySequence(Qt::Key_F8), true);
    // Items without an action: their keys are taken so that they do nothing.
    item(QStringLiteral("&Auto"), QKeySequence(Qt::ALT | Qt::Key_H), false);
    item(QStringLiteral("&Hand"), QKeySequence(Qt::ALT | Qt::Key_A), false);
    item(QStringLiteral("&Beenden"), QKeySequence(Qt::ALT | Qt::Key_B), true);
    item(QStringLiteral("Modus"), QKeySequence(Qt::ALT | Qt::Key_M), false);

    connect(mStart, &QAction::triggered, this, reported(errors(), [this] { race_.mStartClick(); }));
    connect(mStop, &QAction::triggered, this, reported(errors(), [this] { race_.mStopClick(); }));
    connect(mReset, &QAction::triggered, this, reported(errors(), [this] { race_.mResetClick(); }));
    connect(settingsItem, &QAction::triggered, this, reported(errors(), [this] { bCFGClick(); }));
    connect(helpItem, &QAction::triggered, this, reported(errors(), [this] { bHelpClick(); }));
    connect(helpKeyItem, &QAction::triggered, this, reported(errors(), [this] { bHelpClick(); }));
    connect(printItem, &QAction::triggered, this,
            reported(errors(), [this] { commands_->sbHTMLClick(1); }));
    connect(mTakeBack, &QAction::triggered, this,
            reported(errors(), [this] { race_.takeBackFinish(); }));

    // Every trigger goes through the menu item, so a disabled item ignores it.
    connect(bSTART, &TBitBtnWithColor::mouseDown, mStart, &QAction::trigger);
    connect(bSTOP, &TBitBtnWithColor::mouseDown, mStop, &QAction::trigger);
    connect(bRESET, &TBitBtnWithColor::mouseDown, mReset, &QAction::trigger);
    connect(bRESET, &QPushButton::clicked, mReset, &QAction::trigger);
    // END changes no cell, but the race state the recovery file keeps.
    connect(bEnd, &QPushButton::clicked, this, reported(errors(), [this] {
                race_.bEndClick();
                recoveryStateChanged();
            }));
}

void TFormMain::FormCreate() {
    const std::vector<std::function<void()>> steps = {
        // 1-3: title, settings key, caption.
        [this] {
            applicationTitle_ = ::ApplicationTitle(services_.executablePath);
            QCoreApplication::setApplicationName(applicationTitle_);
        },
        [this] { registryPath_ = ::RegistryPath(ToCp1252(applicationTitle_)); },
        [this] { setWindowTitle(applicationTitle_ + QStringLiteral(" 1.2")); },
        // 4: the clock display's own defaults, kept where no stored colour replaces them.
        [this] {
            PanelTimer->setUpperBrightColor(Colors::clYellow);
            PanelTimer->setLowerBrightColor(Colors::clLime);
        },
        [this] {
            wordTemplatePath_ = ChangeFileExt(services_.executablePath, QStringLiteral(".doc"));
            if (!services_.dataFolder.isEmpty())
                userWordTemplatePath_ = services_.dataFolder + QLatin1Char('/') +
                                        applicationTitle_ + QStringLiteral(".doc");
        },
        [this] {
            fileTypeNames_ = LoadFileTypeNames(services_.registry);
            StoredSettings stored = currentSettings();
            stored.Left.reset(); // the window system places the window until bounds are stored
            stored.Top.reset();
            LoadSettings(services_.registry, registryPath_, stored);
            applySettings(stored);
            tellSettingsNotWritable();
        },
        [this] {
            saveNameFilters_ = DialogNameFilters(SaveDialogFilter(
                fileTypeNames_.csv, fileTypeNames_.word, fileTypeNames_.html, fileTypeNames_.text));
        },
        // 8: the clock panel holds its bright colours itself, so nothing is copied back.
        [this] {
            sbLoad->setToolTip(FromCp1252("Protokoll \xF6"
                                          "ffnen"));
        },
        // The manual is a web page; its own name keeps it apart from the web report, which is
        // written as <title>.html into the current folder, possibly the program's own.
        [this] { helpFilePath_ = FindHelpFile(services_.executablePath); },
        // 11-13: header row, column layout, selection of row 1.
        [this] { table_.SetupTable(SortGrid1->clientWidth()); },
        [this] { PanelTimer->ApplyAccuracy(race_.Accuracy()); },
        [this] { barrier_->ScanComPorts(); },
        [this] { commands_->setDialogFolder(QFileInfo(services_.executablePath).absolutePath()); },
        [this] { PanelTimer->ApplyDisplayColors(); },
        [this] {
            PanelTimer->ShowTime(0, 0);
            PanelTimer->ShowTime(1, 0);
        },
        [this] { TimerDateTimer(); },
        // Before the port opens: no light-barrier event may meet a half-restored race.
        [this] { recoverLastSession(); },
        [this] { barrier_->OpenConfiguredPort(); },
        [this] {
            commands_->refreshPrinters();
            updateExportButtons();
        },
    };
    try {
        for (const auto& step : steps)
            step();
    } catch (const RaceTimerError& e) {
        // A failed step ends the sequence; the window opens all the same.
        errors().report(e.what());
    }
}

bool TFormMain::FormCloseQuery() {
    services_.question.setQuestion("Beenden?");
    if (!race_.clockRunning() && !table_.Modified())
        return true;
    services_.question.setActiveButton(YesNoQuestion::Focus::Keep);
    return services_.question.showModal() == YesNoQuestion::mrYes;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with this window, whatever else is open (the manual, a message): another
    // window left open would keep the clock, the port and the race running unseen, and the
    // shutdown with the autosave would wait for it. Does nothing outside the message loop.
    QCoreApplication::quit();
}

void TFormMain::tellSettingsNotWritable() {
    const auto why = services_.registry.whyNotWritable(registryPath_);
    if (!why)
        return;
    settingsNotWritableTold_ = true;
    // Reported, not raised: the start-up goes on with its later steps.
    errors().report("Die Einstellungen werden beim Beenden nicht gespeichert: " + *why);
}

void TFormMain::FormDestroy() {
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
            SaveSettings(services_.registry, registryPath_, currentSettings());
        } catch (const RaceTimerError&) {
            // Already told at start-up; saying it again at every close helps nobody.
            if (!settingsNotWritableTold_)
                throw;
        }
    });
    step([this] { barrier_->ClosePort(); });
    // A running office export gets a while to finish (a Word document being saved); then the
    // shutdown goes on without it.
    step([this] { commands_->waitForOfficeExport(OfficeExportRunner::kShutdownWait); });
    // Anything but a clean autosave keeps the recovery file.
    std::optional<ErrorBoxMessage> autosaveError = ErrorBoxMessage{};
    step([this, &autosaveError] {
        autosaveError = AutosaveProtocol(table_, fileSettings_, applicationTitle_);
        commands_->showErrorBox(autosaveError);
    });
    if (!recovery_)
        return;
    if (autosaveError) {
        // The protocol is on disk nowhere else: the recovery file stays, up to date, for the
        // next start.
        flushRecovery();
    } else {
        snapshotQueued_ = false;
        recovery_->remove();
    }
    recoveryArmed_ = false;
}

QString TFormMain::recoveryFileName() const {
    return recovery_ ? recovery_->fileName() : QString();
}

void TFormMain::flushRecovery() {
    if (snapshotQueued_)
        writeRecoverySnapshot();
    if (recovery_)
        recovery_->waitUntilWritten();
}

bool TFormMain::recoveryUpToDate() const {
    return recovery_ && recoveryArmed_ && !snapshotQueued_ && recovery_->upToDate();
}

void TFormMain::recoverLastSession() {
    if (services_.recoveryFolder.isEmpty())
        return;
    // The question and the restore change the table; only later changes are this session's.
    struct Arm {
        TFormMain& form;
        ~Arm() {
            form.snapshotQueued_ = false;
            form.recoveryArmed_ = true;
        }
    } arm{*this};
    // Whatever is reported here, the start-up goes on with its later steps.
    try {
        recovery_ = std::make_unique<RecoveryStore>(services_.recoveryFolder, applicationTitle_);
        if (recovery_->lock() == RecoveryStore::LockResult::HeldElsewhere) {
            recovery_.reset();
            throw RaceTimerError("Eine andere Sitzung von " + ToCp1252(applicationTitle_) +
                                 " l\xE4uft schon; diese Sitzung legt keine "
                                 "Wiederherstellungsdatei an");
        }
        if (services_.bootId)
            bootId_ = services_.bootId->current();
        recovery_->setWriteListener([this](bool written) {
            QMetaObject::invokeMethod(
                this, [this, written] { recoveryWritten(written); }, Qt::QueuedConnection);
        });
        offerRecoveredProtocol();
    } catch (const RaceTimerError& e) {
        errors().report(e.what());
    }
}

void TFormMain::offerRecoveredProtocol() {
    if (!recovery_->exists())
        return;
    const std::optional<std::string> bytes = recovery_->read();
    if (!bytes) {
        keepRecoveryFileAside("konnte nicht gelesen werden");
        return;
    }
    const std::optional<RecoveryState> state = ParseRecoveryFile(*bytes);
    if (!state) {
        keepRecoveryFileAside("ist besch\xE4"
                              "digt");
        return;
    }
    services_.question.setQuestion(kRecoveryQuestion);
    services_.question.SetButtonCaptions("Ja", "Nein");
    services_.question.setActiveButton(YesNoQuestion::Focus::Yes);
    if (services_.question.showModal() != YesNoQuestion::mrYes) {
        // Kept, not deleted: the operator may still want it, and it loads as a protocol.
        if (!recovery_->keepAside(wallClock().now()))
            throw RaceTimerError("Die Wiederherstellungsdatei " + ToCp1252(recovery_->fileName()) +
                                 " konnte nicht beiseitegelegt werden");
        return;
    }
    restoreProtocol(*state);
}

void TFormMain::keepRecoveryFileAside(const char* why) {
    const auto aside = recovery_->keepAside(wallClock().now());
    const std::string where = ToCp1252(aside ? *aside : recovery_->fileName());
    throw RaceTimerError("Die Wiederherstellungsdatei der letzten Sitzung " + std::string(why) +
                         "; sie liegt unter " + where +
                         ". Das Programm beginnt mit einem leeren Protokoll");
}

TFormMain::FollowLoadedTable::~FollowLoadedTable() {
    form.table_.LayoutColumns(form.SortGrid1->clientWidth());
    form.updateExportButtons();
}

void TFormMain::restoreProtocol(const RecoveryState& state) {
    // An error of the row selection, or a garbled tick cell (only from a protocol edited by
    // hand and loaded before the crash), is shown once the race is restored, as the load
    // command would show it.
    std::optional<std::string> selectError;
    std::optional<ErrorBoxMessage> loadError;
    {
        const FollowLoadedTable follow{*this};
        LoadResult result{LoadStatus::Loaded, std::nullopt};
        try {
            result = LoadProtocolFile(table_, fileSettings_, recovery_->fileName());
        } catch (const RaceTimerError& e) {
            selectError = e.what();
        }
        if (result.loaded())
            loadError = result.error;
        else {
            // Read and checked a moment ago; gone or changed since.
            throw RaceTimerError("Die Wiederherstellungsdatei " + ToCp1252(recovery_->fileName()) +
                                 " konnte nicht geladen werden");
        }
    }
    table_.SetCanSort(state.canSort);
    try {
        table_.SelectRow(state.currentRow);
    } catch (const RaceTimerError& e) {
        selectError = e.what();
    }

    const RaceRestore restore = RaceToRestore(state, bootId_, table_);
    race_.restoreRace(restore.race);
    if (selectError)
        errors().report(*selectError);
    commands_->showErrorBox(loadError);
    if (restore.rebooted)
        throw RaceTimerError(
            "Der Rechner wurde seit der letzten Sitzung neu gestartet. Das Protokoll ist "
            "wiederhergestellt, das Rennen steht auf ENDE: Die Zeiten von Startern, die noch "
            "unterwegs waren, m\xFCssen von Hand genommen werden");
}

void TFormMain::recoveryStateChanged() {
    if (!recoveryArmed_ || snapshotQueued_)
        return;
    snapshotQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { writeRecoverySnapshot(); }, Qt::QueuedConnection);
}

void TFormMain::writeRecoverySnapshot() {
    if (!snapshotQueued_)
        return;
    snapshotQueued_ = false;
    if (!recovery_ || !recoveryArmed_)
        return;
    recovery_->save(TakeRecoverySnapshot(
        table_, fileSettings_,
        {bootId_, race_.recoveryState(), table_.CanSort(), table_.CurrentRow()}));
}

void TFormMain::recoveryWritten(bool written) {
    if (written == !recoveryFailing_)
        return;
    recoveryFailing_ = !written;
    updateCaption();
}

void TFormMain::journalWritten(bool written) {
    if (written == !journalFailing_)
        return;
    journalFailing_ = !written;
    updateCaption();
}

void TFormMain::updateCaption() {
    // Shown in the caption, not in a box: a modal box in a race would swallow F5 and F9.
    QString caption = applicationTitle_ + QStringLiteral(" 1.2");
    if (recoveryFailing_)
        caption += FromCp1252(kRecoveryFailingCaption);
    if (journalFailing_)
        caption += FromCp1252(kJournalFailingCaption);
    setWindowTitle(caption);
}

void TFormMain::applySettings(const StoredSettings& s) {
    kept_ = s;
    barrier_->SetPort(s.Port);
    barrier_->setPolarity(s.Alg);
    race_.SetAccuracy(s.Accuracy);
    PanelTimer->setBackgroundColor(s.backgroundColor);
    PanelTimer->setUpperBrightColor(s.upperBrightColor);
    PanelTimer->setDimColor(s.dimColor);
    PanelTimer->setLowerBrightColor(s.lowerBrightColor);
    // Stored bounds are outer bounds; the client area is what Qt sizes.
    resize(std::max(s.Width, StoredSettings::kMinWidth) - kFrameWidth,
           std::max(s.Height, StoredSettings::kMinHeight) - kFrameHeight);
    if (s.Left && s.Top)
        move(*s.Left, *s.Top);
}

StoredSettings TFormMain::currentSettings() const {
    StoredSettings s = kept_;
    s.Port = barrier_->Port();
    s.Alg = barrier_->polarity();
    s.Accuracy = race_.Accuracy();
    s.backgroundColor = PanelTimer->backgroundColor();
    s.upperBrightColor = PanelTimer->upperBrightColor();
    s.dimColor = PanelTimer->dimColor();
    s.lowerBrightColor = PanelTimer->lowerBrightColor();
    // A maximized window is stored with its maximized bounds, and comes back as a normal one.
    const QRect frame = frameGeometry();
    s.Left = frame.x();
    s.Top = frame.y();
    s.Width = width() + kFrameWidth;
    s.Height = height() + kFrameHeight;
    return s;
}

void TFormMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutControls();
    FormResize();
}

void TFormMain::TimerDateTimer() {
    const QLocale locale;
    const QDateTime now = wallClock().now();
    PanelDate->setText(locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral("   ") +
                       locale.toString(now.time(), QLocale::ShortFormat));
}

void TFormMain::bHelpClick() {
    services_.help.showContents(helpFilePath_);
}

void TFormMain::bCFGClick() {
    barrier_->PreparePortChoice(*CfgDialog);
    if (CfgDialog->showModal() == TCfgDialog::mrOk) {
        race_.SetAccuracy(2 - CfgDialog->digitsIndex());
        // A port that fails to open ends the command here, with the error report.
        barrier_->ApplyPortChoice(*CfgDialog);
    }
    // After Abbrechen this takes a preview back.
    PanelTimer->ApplyAccuracy(race_.Accuracy());
    PanelLeft->setFocus(Qt::OtherFocusReason);
}

QString TFormMain::WordTemplatePath() const {
    return ChooseWordTemplate(wordTemplatePath_, userWordTemplatePath_);
}

void TFormMain::LogoClick() {
    services_.shell.openUrl(kMakerWebAddress);
}

TBitBtnWithColor* TFormMain::button(RaceButton b) const {
    switch (b) {
    case RaceButton::Start:
        return bSTART;
    case RaceButton::Stop:
        return bSTOP;
    case RaceButton::End:
        return bEnd;
    case RaceButton::Reset:
        return bRESET;
    }
    return nullptr;
}

QAction* TFormMain::menuItem(RaceButton b) const {
    switch (b) {
    case RaceButton::Start:
        return mStart;
    case RaceButton::Stop:
        return mStop;
    case RaceButton::Reset:
        return mReset;
    case RaceButton::End:
        break;
    }
    return nullptr;
}

void TFormMain::setButtonEnabled(RaceButton b, bool enabled) {
    button(b)->setEnabled(enabled);
    if (QAction* item = menuItem(b))
        item->setEnabled(enabled);
}

void TFormMain::setButtonColor(RaceButton b, TColor color) {
    button(b)->setColor(color);
}

void TFormMain::focusButton(RaceButton b) {
    button(b)->setFocus(Qt::OtherFocusReason);
}

void TFormMain::setClockTimer(bool on) {
    if (on && !Clock->isActive()) {
        // One repaint per frame the screen shows: hundredths painted faster than the screen
        // refreshes cost the program and the X server CPU for pictures nobody sees.
        const QScreen* shownOn = screen();
        Clock->setInterval(ClockFace::tickInterval(shownOn ? shownOn->refreshRate() : 0));
        Clock->start();
    } else if (!on)
        Clock->stop();
}

void TFormMain::setSettingsEnabled(bool enabled) {
    bCFG->setEnabled(enabled);
}

void TFormMain::setLoadListEnabled(bool enabled) {
    sbLoadList->setEnabled(enabled);
}

std::string TFormMain::startNumberText() const {
    return cbStartN->text();
}

void TFormMain::setStartNumberText(const std::string& text) {
    cbStartN->setText(text);
}

void TFormMain::setStartNumberColor(TColor color) {
    cbStartN->setTextColor(color);
}

void TFormMain::focusStartNumber() {
    cbStartN->setFocus(Qt::OtherFocusReason);
}

void TFormMain::clearStartList() {
    cbStartN->clearItems();
}

void TFormMain::showTime(int row, std::int32_t ms) {
    PanelTimer->ShowTime(row, ms);
}

void TFormMain::updateExportButtons() {
    // Race control asks before the commands exist, and after they are gone.
    const bool printerInstalled = commands_ && commands_->printerInstalled();
    const ExportButtonStates states =
        DecideExportButtons(table_, printerInstalled, QFileInfo::exists(WordTemplatePath()));
    // One office export at a time: while one runs, the office buttons take no press.
    const bool officeFree = !commands_ || !commands_->officeExportRunning();
    sbSave->setEnabled(states.sbSave);
    sbPrint->setEnabled(states.sbPrint);
    sbWord->setEnabled(states.sbWord && officeFree);
    sbExcel->setEnabled(states.sbExcel && officeFree);
    sbHTML->setEnabled(states.sbHTML);
}

int TFormMain::protocolClientWidth() const {
    return SortGrid1->clientWidth();
}
