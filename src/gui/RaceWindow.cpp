#include "gui/RaceWindow.h"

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
#include "gui/dialogs/SettingsDialog.h"
#include "gui/widgets/ClockPanel.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/Led.h"
#include "gui/widgets/ProtocolGrid.h"
#include "gui/widgets/QtColor.h"
#include "gui/widgets/StartNumberComboBox.h"
#include "journal/RaceJournal.h"
#include "recovery/CrashRecovery.h"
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
constexpr const char* kRecoveryFailingCaption =
    " - Wiederherstellungsdatei kann nicht geschrieben werden!";
constexpr const char* kJournalFailingCaption = " - Rennjournal kann nicht geschrieben werden!";

// A handler that Qt calls, reporting its error right there: Qt's widget code is built without
// exception support, so an error must not unwind through it.
template <class Handler> auto reported(ErrorReport& errors, Handler handler) {
    return [&errors, handler = std::move(handler)]() { reportingErrors(errors, handler)(); };
}
} // namespace

RaceWindow::RaceWindow(WindowServices services)
    : services_(std::move(services)), race_(table_, services_.ticks, *this, services_.question),
      comPort_(services_.serialLine, errors()) {
    buildWidgets();
    connectControls();
    buildMenu();
    recovery_ = std::make_unique<CrashRecovery>(
        CrashRecovery::Parts{table_, fileSettings_, race_, services_.question, wallClock(),
                             errors()},
        CrashRecovery::Window{
            // Safe from the recovery store's thread, also while the window ends.
            posted_.poster(),
            [this] { followLoadedTable(); },
            [this](const std::optional<ErrorBoxMessage>& box) { commands_->showErrorBox(box); },
            [this] { updateCaption(); }});
    // The grid has taken the table's change events; the recovery snapshot follows them too.
    auto& events = table_.events();
    events.cellChanged = [this, show = std::move(events.cellChanged)](int col, int row) {
        if (show)
            show(col, row);
        recovery_->stateChanged();
    };
    events.rowsChanged = [this, show = std::move(events.rowsChanged)] {
        if (show)
            show();
        recovery_->stateChanged();
    };

    dateTimer = new QTimer(this);
    dateTimer->setInterval(5000);
    connect(dateTimer, &QTimer::timeout, this, reported(errors(), [this] { updateDate(); }));
    dateTimer->start();
    clockTimer = new QTimer(this);
    // Each tick recomputes from the tick counter, so a late tick never makes the clocks drift.
    clockTimer->setTimerType(Qt::PreciseTimer);
    clockTimer->setInterval(10);
    connect(clockTimer, &QTimer::timeout, this, reported(errors(), [this] { race_.clockTick(); }));

    race_.initialize();
    if (!services_.dataFolder.isEmpty()) {
        // Before the start-up restores anything: a restored protocol is an entry too.
        journal_ =
            std::make_unique<RaceJournal>(RaceJournal::folderIn(services_.dataFolder), wallClock());
        journal_->setWriteListener([this, post = posted_.poster()](bool written) {
            post([this, written] { journalWritten(written); });
        });
        race_.setJournal([this](JournalEntry entry) { journal_->record(std::move(entry)); });
        // Marks where a session begins, and shows a journal that cannot be written at once.
        race_.journal(JournalEntry::of(JournalEvent::ProgramStart, services_.ticks.now()));
    }
    ledView_ = std::make_unique<LedBarrierView>(*startLed, *stopLed);
    barrier_ = std::make_unique<LightBarrier>(comPort_, race_, *ledView_);
    barrier_->initialize();
    connect(startLed, &Led::clicked, this,
            reported(errors(), [this] { barrier_->toggleStartLed(); }));
    connect(stopLed, &Led::clicked, this,
            reported(errors(), [this] { barrier_->toggleStopLed(); }));
    startNumbers_ = std::make_unique<StartNumberEntry>(table_, race_, *startNumberBox);
    commands_ = std::make_unique<ProtocolPanelCommands>(ProtocolPanelWindow{
        *this, services_.dialogs, services_.shell, errors(), wallClock(), table_, *startNumbers_,
        services_.automation, services_.cursor, applicationTitle_, fileSettings_, saveNameFilters_,
        kept_.filterIndex, userWordTemplatePath_, [this] { return wordTemplatePath(); },
        [this] { followLoadedTable(); }, [this] { updateExportButtons(); }, *wordButton,
        *spreadsheetButton});
    // Only Enter acts in the box; F5, F9 and F8 reach the race through their menu items.
    connect(startNumberBox, &StartNumberComboBox::keyDown, this, [this](int key) {
        if (key == StartNumberComboBox::EnterKey)
            reported(errors(), [this] { startNumbers_->enterPressed(); })();
    });
    connect(startNumberBox, &StartNumberComboBox::keyUp, this,
            reported(errors(), [this] { startNumbers_->keyReleased(); }));
    connect(loadListButton, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->loadStartList(); }));
    layoutControls();
    startUp();

    settingsDialog = new SettingsDialog(this);
    settingsDialog->setPreviewAccuracy(
        [this](int accuracy) { clockPanel->applyAccuracy(accuracy); });
    settingsDialog->setPolaritySource([this] { return barrier_->polarity(); });
    barrier_->fillPortList(*settingsDialog);
    // The number box is first in the tab order: typing a number is the operator's first act.
    startNumberBox->setFocus(Qt::OtherFocusReason);
}

RaceWindow::~RaceWindow() {
    // A running office export hands its end back to the controls: the commands go first.
    commands_.reset();
    // Without shutDown (a failed start, a test) the last change still reaches the file.
    recovery_->writeQueuedSnapshot();
    // The port's thread hands events to handlers that use the controls: it ends first.
    comPort_.close();
    comPort_.onEdge = nullptr;
    comPort_.onOpen = nullptr;
    comPort_.onClose = nullptr;
    comPort_.onFailure = nullptr;
    // The controls show the table and race control, which are members: they go before them.
    table_.events() = {};
    race_.setJournal(nullptr);
    // The journal writes what still waits when it ends, after this window is gone.
    if (journal_)
        journal_->setWriteListener(nullptr);
    delete central_;
}

void RaceWindow::connectControls() {
    connect(helpButton, &QPushButton::clicked, this, reported(errors(), [this] { openHelp(); }));
    connect(settingsButton, &QPushButton::clicked, this,
            reported(errors(), [this] { openSettings(); }));
    connect(loadButton, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->loadProtocol(); }));
    connect(wordButton, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->openWordDocument(); }));
    connect(spreadsheetButton, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->openSpreadsheet(); }));
    connect(saveButton, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->saveProtocol(); }));
    connect(printButton, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->printReport(); }));
    connect(htmlButton, &QToolButton::clicked, this,
            reported(errors(), [this] { commands_->openReport(); }));
}

void RaceWindow::buildMenu() {
    auto item = [this](const QString& text, const QKeySequence& key, bool enabled) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(enabled);
        addAction(a);
        return a;
    };
    startItem = item(QStringLiteral("Start"), QKeySequence(Qt::Key_F5), true);
    stopItem = item(QStringLiteral("Sto&pp"), QKeySequence(Qt::Key_F9), false);
    resetItem = item(QStringLiteral("0,00"), QKeySequence(), false);
    settingsItem = item(QStringLiteral("&Einstellungen"), QKeySequence(Qt::ALT | Qt::Key_E), true);
    helpItem = item(QStringLiteral("H&ilfe"), QKeySequence(Qt::ALT | Qt::Key_I), true);
    helpKeyItem = item(QStringLiteral("Hilfe"), QKeySequence(Qt::Key_F1), true);
    printItem = item(QStringLiteral("&Drucker"), QKeySequence(Qt::ALT | Qt::Key_D), true);
    // Not Ctrl+Z: that is the number box's own undo. F8 types nothing there.
    takeBackItem = item(fromCp1252("Zieleinlauf zur\xFC"
                                   "cknehmen"),
                        QKeySequence(Qt::Key_F8), true);
    // Items without an action: their keys are taken so that they do nothing.
    item(QStringLiteral("&Auto"), QKeySequence(Qt::ALT | Qt::Key_H), false);
    item(QStringLiteral("&Hand"), QKeySequence(Qt::ALT | Qt::Key_A), false);
    item(QStringLiteral("&Beenden"), QKeySequence(Qt::ALT | Qt::Key_B), true);
    item(QStringLiteral("Modus"), QKeySequence(Qt::ALT | Qt::Key_M), false);

    connect(startItem, &QAction::triggered, this, reported(errors(), [this] { race_.start(); }));
    connect(stopItem, &QAction::triggered, this, reported(errors(), [this] { race_.stop(); }));
    connect(resetItem, &QAction::triggered, this, reported(errors(), [this] { race_.reset(); }));
    connect(settingsItem, &QAction::triggered, this,
            reported(errors(), [this] { openSettings(); }));
    connect(helpItem, &QAction::triggered, this, reported(errors(), [this] { openHelp(); }));
    connect(helpKeyItem, &QAction::triggered, this, reported(errors(), [this] { openHelp(); }));
    connect(printItem, &QAction::triggered, this,
            reported(errors(), [this] { commands_->printReport(); }));
    connect(takeBackItem, &QAction::triggered, this,
            reported(errors(), [this] { race_.takeBackFinish(); }));

    // Every trigger goes through the menu item, so a disabled item ignores it.
    connect(startButton, &ColorButton::mouseDown, startItem, &QAction::trigger);
    connect(stopButton, &ColorButton::mouseDown, stopItem, &QAction::trigger);
    connect(resetButton, &ColorButton::mouseDown, resetItem, &QAction::trigger);
    connect(resetButton, &QPushButton::clicked, resetItem, &QAction::trigger);
    // END changes no cell, but the race state the recovery file keeps.
    connect(endButton, &QPushButton::clicked, this, reported(errors(), [this] {
                race_.endRace();
                recovery_->stateChanged();
            }));
}

void RaceWindow::startUp() {
    const std::vector<std::function<void()>> steps = {
        // 1-3: title, settings key, caption.
        [this] {
            applicationTitle_ = ::applicationTitle(services_.executablePath);
            QCoreApplication::setApplicationName(applicationTitle_);
        },
        [this] { registryPath_ = ::registryPath(toCp1252(applicationTitle_)); },
        [this] { setWindowTitle(applicationTitle_ + QStringLiteral(" 1.2")); },
        // 4: the clock display's own defaults, kept where no stored colour replaces them.
        [this] {
            clockPanel->setUpperBrightColor(Colors::Yellow);
            clockPanel->setLowerBrightColor(Colors::Lime);
        },
        [this] {
            wordTemplatePath_ = changeFileExt(services_.executablePath, QStringLiteral(".doc"));
            if (!services_.dataFolder.isEmpty())
                userWordTemplatePath_ = services_.dataFolder + QLatin1Char('/') +
                                        applicationTitle_ + QStringLiteral(".doc");
        },
        [this] {
            fileTypeNames_ = loadFileTypeNames(services_.registry);
            StoredSettings stored = currentSettings();
            stored.left.reset(); // the window system places the window until bounds are stored
            stored.top.reset();
            loadSettings(services_.registry, registryPath_, stored);
            applySettings(stored);
            tellSettingsNotWritable();
        },
        [this] {
            saveNameFilters_ = dialogNameFilters(saveDialogFilter(
                fileTypeNames_.csv, fileTypeNames_.word, fileTypeNames_.html, fileTypeNames_.text));
        },
        // 8: the clock panel holds its bright colours itself, so nothing is copied back.
        [this] {
            loadButton->setToolTip(fromCp1252("Protokoll \xF6"
                                              "ffnen"));
        },
        // The manual is a web page; its own name keeps it apart from the web report, which is
        // written as <title>.html into the current folder, possibly the program's own.
        [this] { helpFilePath_ = findHelpFile(services_.executablePath); },
        // 11-13: header row, column layout, selection of row 1.
        [this] { table_.setupTable(protocolGrid->clientWidth()); },
        [this] { clockPanel->applyAccuracy(race_.accuracy()); },
        [this] { barrier_->scanComPorts(); },
        [this] { commands_->setDialogFolder(QFileInfo(services_.executablePath).absolutePath()); },
        [this] { clockPanel->applyDisplayColors(); },
        [this] {
            clockPanel->showTime(0, 0);
            clockPanel->showTime(1, 0);
        },
        [this] { updateDate(); },
        // Before the port opens: no light-barrier event may meet a half-restored race.
        [this] {
            recovery_->recoverLastSession(services_.recoveryFolder, applicationTitle_,
                                          services_.bootId);
        },
        [this] { barrier_->openConfiguredPort(); },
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

bool RaceWindow::confirmClose() {
    services_.question.setQuestion("Beenden?");
    if (!race_.clockRunning() && !table_.modified())
        return true;
    services_.question.setActiveButton(YesNoQuestion::Focus::Keep);
    return services_.question.showModal() == YesNoQuestion::mrYes;
}

void RaceWindow::closeEvent(QCloseEvent* event) {
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with this window, whatever else is open (the manual, a message): another
    // window left open would keep the clock, the port and the race running unseen, and the
    // shutdown with the autosave would wait for it. Does nothing outside the message loop.
    QCoreApplication::quit();
}

void RaceWindow::tellSettingsNotWritable() {
    const auto why = services_.registry.whyNotWritable(registryPath_);
    if (!why)
        return;
    settingsNotWritableTold_ = true;
    // Reported, not raised: the start-up goes on with its later steps.
    errors().report("Die Einstellungen werden beim Beenden nicht gespeichert: " + *why);
}

void RaceWindow::shutDown() {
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
    recovery_->endSession(!autosaveError);
}

QString RaceWindow::recoveryFileName() const {
    return recovery_->fileName();
}

void RaceWindow::flushRecovery() {
    recovery_->flush();
}

bool RaceWindow::recoveryUpToDate() const {
    return recovery_->upToDate();
}

void RaceWindow::journalWritten(bool written) {
    if (written == !journalFailing_)
        return;
    journalFailing_ = !written;
    updateCaption();
}

void RaceWindow::followLoadedTable() {
    table_.layoutColumns(protocolGrid->clientWidth());
    updateExportButtons();
}

void RaceWindow::updateCaption() {
    // Shown in the caption, not in a box: a modal box in a race would swallow F5 and F9.
    QString caption = applicationTitle_ + QStringLiteral(" 1.2");
    if (recovery_->failing())
        caption += fromCp1252(kRecoveryFailingCaption);
    if (journalFailing_)
        caption += fromCp1252(kJournalFailingCaption);
    setWindowTitle(caption);
}

void RaceWindow::applySettings(const StoredSettings& s) {
    kept_ = s;
    barrier_->setPort(s.port);
    barrier_->setPolarity(s.polarity);
    race_.setAccuracy(s.accuracy);
    clockPanel->setBackgroundColor(s.backgroundColor);
    clockPanel->setUpperBrightColor(s.upperBrightColor);
    clockPanel->setDimColor(s.dimColor);
    clockPanel->setLowerBrightColor(s.lowerBrightColor);
    // Stored bounds are outer bounds; the client area is what Qt sizes.
    resize(std::max(s.width, StoredSettings::kMinWidth) - kFrameWidth,
           std::max(s.height, StoredSettings::kMinHeight) - kFrameHeight);
    if (s.left && s.top)
        move(*s.left, *s.top);
}

StoredSettings RaceWindow::currentSettings() const {
    StoredSettings s = kept_;
    s.port = barrier_->port();
    s.polarity = barrier_->polarity();
    s.accuracy = race_.accuracy();
    s.backgroundColor = clockPanel->backgroundColor();
    s.upperBrightColor = clockPanel->upperBrightColor();
    s.dimColor = clockPanel->dimColor();
    s.lowerBrightColor = clockPanel->lowerBrightColor();
    // A maximized window is stored with its maximized bounds, and comes back as a normal one.
    const QRect frame = frameGeometry();
    s.left = frame.x();
    s.top = frame.y();
    s.width = width() + kFrameWidth;
    s.height = height() + kFrameHeight;
    return s;
}

void RaceWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutControls();
    fitControls();
}

void RaceWindow::updateDate() {
    const QLocale locale;
    const QDateTime now = wallClock().now();
    dateLabel->setText(locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral("   ") +
                       locale.toString(now.time(), QLocale::ShortFormat));
}

void RaceWindow::openHelp() {
    services_.help.showContents(helpFilePath_);
}

void RaceWindow::openSettings() {
    barrier_->preparePortChoice(*settingsDialog);
    if (settingsDialog->showModal() == SettingsDialog::OkResult) {
        race_.setAccuracy(2 - settingsDialog->digitsIndex());
        // A port that fails to open ends the command here, with the error report.
        barrier_->applyPortChoice(*settingsDialog);
    }
    // After Abbrechen this takes a preview back.
    clockPanel->applyAccuracy(race_.accuracy());
    leftPanel->setFocus(Qt::OtherFocusReason);
}

QString RaceWindow::wordTemplatePath() const {
    return chooseWordTemplate(wordTemplatePath_, userWordTemplatePath_);
}

void RaceWindow::logoClicked() {
    services_.shell.openUrl(kMakerWebAddress);
}

ColorButton* RaceWindow::button(RaceButton b) const {
    switch (b) {
    case RaceButton::Start:
        return startButton;
    case RaceButton::Stop:
        return stopButton;
    case RaceButton::End:
        return endButton;
    case RaceButton::Reset:
        return resetButton;
    }
    return nullptr;
}

QAction* RaceWindow::menuItem(RaceButton b) const {
    switch (b) {
    case RaceButton::Start:
        return startItem;
    case RaceButton::Stop:
        return stopItem;
    case RaceButton::Reset:
        return resetItem;
    case RaceButton::End:
        break;
    }
    return nullptr;
}

void RaceWindow::setButtonEnabled(RaceButton b, bool enabled) {
    button(b)->setEnabled(enabled);
    if (QAction* item = menuItem(b))
        item->setEnabled(enabled);
}

void RaceWindow::setButtonColor(RaceButton b, Color color) {
    button(b)->setColor(color);
}

void RaceWindow::focusButton(RaceButton b) {
    button(b)->setFocus(Qt::OtherFocusReason);
}

void RaceWindow::setClockTimer(bool on) {
    if (on && !clockTimer->isActive()) {
        // One repaint per frame the screen shows: hundredths painted faster than the screen
        // refreshes cost the program and the X server CPU for pictures nobody sees.
        const QScreen* shownOn = screen();
        clockTimer->setInterval(ClockFace::tickInterval(shownOn ? shownOn->refreshRate() : 0));
        clockTimer->start();
    } else if (!on)
        clockTimer->stop();
}

void RaceWindow::setSettingsEnabled(bool enabled) {
    settingsButton->setEnabled(enabled);
}

void RaceWindow::setLoadListEnabled(bool enabled) {
    loadListButton->setEnabled(enabled);
}

std::string RaceWindow::startNumberText() const {
    return startNumberBox->text();
}

void RaceWindow::setStartNumberText(const std::string& text) {
    startNumberBox->setText(text);
}

void RaceWindow::setStartNumberColor(Color color) {
    startNumberBox->setTextColor(color);
}

void RaceWindow::focusStartNumber() {
    startNumberBox->setFocus(Qt::OtherFocusReason);
}

void RaceWindow::clearStartList() {
    startNumberBox->clearItems();
}

void RaceWindow::showTime(int row, std::int32_t ms) {
    clockPanel->showTime(row, ms);
}

void RaceWindow::updateExportButtons() {
    // Race control asks before the commands exist, and after they are gone.
    const bool printerInstalled = commands_ && commands_->printerInstalled();
    const ExportButtonStates states =
        decideExportButtons(table_, printerInstalled, QFileInfo::exists(wordTemplatePath()));
    // One office export at a time: while one runs, the office buttons take no press.
    const bool officeFree = !commands_ || !commands_->officeExportRunning();
    saveButton->setEnabled(states.saveButton);
    printButton->setEnabled(states.printButton);
    wordButton->setEnabled(states.wordButton && officeFree);
    spreadsheetButton->setEnabled(states.spreadsheetButton && officeFree);
    htmlButton->setEnabled(states.htmlButton);
}

int RaceWindow::protocolClientWidth() const {
    return protocolGrid->clientWidth();
}
