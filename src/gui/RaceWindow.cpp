/*
 * Binds the operator's controls to the race: presses and keys leave the window as signals, and the
 * race's state comes back through its change signals and is read anew by the show methods. The
 * constructor builds the widgets, the actions and three timers, but nothing about the race appears
 * until followRace sets race_, makes the connections and shows the first state. Buttons and
 * shortcuts for start, stop and reset meet in shared actions, so enabling or disabling an action
 * governs both ways in. The clock timer runs only while the race clock does, and the countdown
 * timer is set again after each display of the next start. Methods that show or hide a panel lay
 * the controls out again when the space needed has changed.
 */
#include "gui/RaceWindow.h"

#include "base/ErrorReport.h"
#include "base/WallClock.h"
#include "display/ClockFace.h"
#include "gui/LedBarrierView.h"
#include "gui/dialogs/LiveQrDialog.h"
#include "gui/widgets/ClockPanel.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/Led.h"
#include "gui/widgets/OpenFinishList.h"
#include "gui/widgets/ProtocolGrid.h"
#include "gui/widgets/StartNoticeList.h"
#include "gui/widgets/StartNumberComboBox.h"
#include "timing/Participants.h"
#include "timing/ProtocolTable.h"
#include "timing/TickCounter.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <string_view>

namespace {
// Shown on an office button while its export runs.
const QString kRunningSuffix = QStringLiteral(" (läuft)");
} // namespace

RaceWindow::RaceWindow(ProtocolTable& table, const WallClock& clock, ErrorReport& errors)
    : table_(table), clock_(clock), errors_(errors) {
    // The widgets come first because the later steps use them: connectControls connects the
    // buttons and lists, the LED view takes references to both LEDs, and the last line focuses the
    // number box.
    buildWidgets();
    buildMenu();
    buildCorrectionMenu();
    // Not modal, and the race keys still reach race control while it is in front.
    liveQrDialog = new LiveQrDialog(this);
    // The actions have the WindowShortcut context, so their keys work only in windows the actions
    // were added to. Adding the same objects here lets F5 or F9 fire while the dialog has the
    // focus. They must exist already, hence the dialog is built after the menu.
    liveQrDialog->addActions({startItem, stopItem, takeBackItem, assignFinishItem, assignStartItem,
                              confirmMissedItem, dismissMissedItem});
    // Needs the actions from buildMenu as well as the widgets, since the coloured buttons are
    // connected to startItem, stopItem and resetItem.
    connectControls();
    ledView_ = std::make_unique<LedBarrierView>(*startLed, *stopLed);

    dateTimer = new QTimer(this);
    dateTimer->setObjectName(QStringLiteral("dateTimer"));
    // The short time format has no seconds, so a check every five seconds shows a new minute at
    // most about five seconds late.
    dateTimer->setInterval(5000);
    connect(dateTimer, &QTimer::timeout, this, &RaceWindow::updateDate);
    dateTimer->start();
    clockTimer = new QTimer(this);
    clockTimer->setObjectName(QStringLiteral("clockTimer"));
    // Each tick recomputes from the tick counter, so a late tick never makes the clocks drift.
    clockTimer->setTimerType(Qt::PreciseTimer);
    // A starting value only: runClockTimer sets the interval to suit the screen before it starts
    // the timer, which is left stopped here.
    clockTimer->setInterval(10);
    connect(clockTimer, &QTimer::timeout, this, &RaceWindow::clockTicked);
    countdownTimer = new QTimer(this);
    countdownTimer->setObjectName(QStringLiteral("countdownTimer"));
    // Single shot because the waiting time differs from step to step: showNextStart works out the
    // next one and starts the timer again itself.
    countdownTimer->setSingleShot(true);
    countdownTimer->setTimerType(Qt::PreciseTimer);
    connect(countdownTimer, &QTimer::timeout, this, &RaceWindow::showNextStart);

    layoutControls();
    updateDate();
    // The number box is first in the tab order: typing a number is the operator's first act.
    startNumberBox->setFocus(Qt::OtherFocusReason);
}

RaceWindow::~RaceWindow() {
    // The controls show the table, which outlives the window: they go first, and with them
    // their connections to it.
    ledView_.reset();
    // Left to Qt's clean-up of child objects, the controls would be deleted only after this
    // class's own members are gone, while signals could still reach the window's slots. Deleting
    // them here keeps the window whole until they have gone.
    delete central_;
}

void RaceWindow::connectControls() {
    connect(helpButton, &QPushButton::clicked, this, &RaceWindow::helpRequested);
    connect(settingsButton, &QPushButton::clicked, this, &RaceWindow::settingsRequested);
    connect(loadButton, &QToolButton::clicked, this, &RaceWindow::loadProtocolRequested);
    connect(wordButton, &QToolButton::clicked, this, &RaceWindow::wordDocumentRequested);
    connect(spreadsheetButton, &QToolButton::clicked, this, &RaceWindow::spreadsheetRequested);
    connect(saveButton, &QToolButton::clicked, this, &RaceWindow::saveProtocolRequested);
    connect(printButton, &QToolButton::clicked, this, &RaceWindow::printRequested);
    connect(htmlButton, &QToolButton::clicked, this, &RaceWindow::reportRequested);
    connect(loadListButton, &QToolButton::clicked, this, &RaceWindow::loadStartListRequested);
    connect(startNumberBox, &StartNumberComboBox::enterPressed, this,
            &RaceWindow::startNumberEntered);
    connect(startNumberBox, &StartNumberComboBox::keyReleased, this,
            &RaceWindow::startNumberKeyReleased);
    connect(startLed, &Led::clicked, this, &RaceWindow::startLedClicked);
    connect(stopLed, &Led::clicked, this, &RaceWindow::stopLedClicked);
    connect(openFinishList, &OpenFinishList::timeClicked, this, &RaceWindow::openFinishClicked);
    connect(startNoticeList, &StartNoticeList::assignClicked, this, &RaceWindow::openStartClicked);
    // Ends in the same signal as the F12 item; the difference is that the list lets the operator
    // pick a notice, while the key takes the oldest one.
    connect(startNoticeList, &StartNoticeList::confirmClicked, this,
            &RaceWindow::confirmNotStartedRequested);
    connect(startNoticeList, &StartNoticeList::dismissClicked, this,
            &RaceWindow::dismissMissedStartRequested);

    // Every trigger goes through the menu item, so a disabled item ignores it.
    connect(startButton, &ColorButton::mouseDown, startItem, &QAction::trigger);
    connect(stopButton, &ColorButton::mouseDown, stopItem, &QAction::trigger);
    connect(resetButton, &ColorButton::mouseDown, resetItem, &QAction::trigger);
    // Reset listens to clicked as well, which a button also sends when it is pressed from the
    // keyboard. The reset item has no shortcut, so this is its way in without the mouse once the
    // button has the focus.
    connect(resetButton, &QPushButton::clicked, resetItem, &QAction::trigger);
    // The end button has no action behind it, so it asks directly, and its own enabled state is
    // what holds it back.
    connect(endButton, &QPushButton::clicked, this, &RaceWindow::endRequested);
}

void RaceWindow::buildMenu() {
    // Makes one action owned by the window. The object name may be empty, as for the items that
    // only take a key.
    auto item = [this](const QString& name, const QString& text, const QKeySequence& key,
                       bool enabled) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(enabled);
        // An action's shortcut works only once the action belongs to a widget; without this call
        // the keys would do nothing.
        addAction(a);
        return a;
    };
    startItem =
        item(QStringLiteral("startItem"), QStringLiteral("Start"), QKeySequence(Qt::Key_F5), true);
    // Stop and reset start out disabled, as no race is followed yet. showControls sets them from
    // the race's state later.
    stopItem =
        item(QStringLiteral("stopItem"), QStringLiteral("Sto&pp"), QKeySequence(Qt::Key_F9), false);
    resetItem = item(QStringLiteral("resetItem"), QStringLiteral("0,00"), QKeySequence(), false);
    settingsItem = item(QStringLiteral("settingsItem"), QStringLiteral("&Einstellungen"),
                        QKeySequence(Qt::ALT | Qt::Key_E), true);
    helpItem = item(QStringLiteral("helpItem"), QStringLiteral("H&ilfe"),
                    QKeySequence(Qt::ALT | Qt::Key_I), true);
    // A second help item, so that F1 works beside Alt+I; both raise the same signal.
    helpKeyItem = item(QStringLiteral("helpKeyItem"), QStringLiteral("Hilfe"),
                       QKeySequence(Qt::Key_F1), true);
    printItem = item(QStringLiteral("printItem"), QStringLiteral("&Drucker"),
                     QKeySequence(Qt::ALT | Qt::Key_D), true);
    // Not Ctrl+Z: that is the number box's own undo. F8 types nothing there.
    takeBackItem = item(QStringLiteral("takeBackItem"), QStringLiteral("Zieleinlauf zurücknehmen"),
                        QKeySequence(Qt::Key_F8), true);
    assignFinishItem = item(QStringLiteral("assignFinishItem"), QStringLiteral("Zielzeit zuordnen"),
                            QKeySequence(Qt::Key_F10), true);
    assignStartItem = item(QStringLiteral("assignStartItem"), QStringLiteral("Startzeit zuordnen"),
                           QKeySequence(Qt::Key_F11), true);
    confirmMissedItem =
        item(QStringLiteral("confirmMissedItem"), QStringLiteral("Nicht angetreten bestätigen"),
             QKeySequence(Qt::Key_F12), true);
    dismissMissedItem =
        item(QStringLiteral("dismissMissedItem"), QStringLiteral("Nicht angetreten verwerfen"),
             QKeySequence(Qt::SHIFT | Qt::Key_F12), true);
    // Items without an action: their keys are taken so that they do nothing.
    item({}, QStringLiteral("&Auto"), QKeySequence(Qt::ALT | Qt::Key_H), false);
    item({}, QStringLiteral("&Hand"), QKeySequence(Qt::ALT | Qt::Key_A), false);
    item({}, QStringLiteral("&Beenden"), QKeySequence(Qt::ALT | Qt::Key_B), true);
    item({}, QStringLiteral("Modus"), QKeySequence(Qt::ALT | Qt::Key_M), false);

    connect(startItem, &QAction::triggered, this, &RaceWindow::startRequested);
    connect(stopItem, &QAction::triggered, this, &RaceWindow::stopRequested);
    connect(resetItem, &QAction::triggered, this, &RaceWindow::resetRequested);
    connect(settingsItem, &QAction::triggered, this, &RaceWindow::settingsRequested);
    connect(helpItem, &QAction::triggered, this, &RaceWindow::helpRequested);
    connect(helpKeyItem, &QAction::triggered, this, &RaceWindow::helpRequested);
    connect(printItem, &QAction::triggered, this, &RaceWindow::printRequested);
    connect(takeBackItem, &QAction::triggered, this, &RaceWindow::takeBackRequested);
    connect(assignFinishItem, &QAction::triggered, this, &RaceWindow::assignFinishRequested);
    connect(assignStartItem, &QAction::triggered, this, &RaceWindow::assignStartRequested);
    // The oldest proposal, as the list shows it first.
    const auto oldestMissed = [this]() -> std::optional<QString> {
        // Before followRace there is no race to ask, and with no missed start there is nothing to
        // confirm. In both cases the key does nothing.
        if (race_ == nullptr || race_->missedStarts().empty())
            return std::nullopt;
        // The number is copied into a QString before the signal goes out, so a receiver that takes
        // the entry off the list does not pull the text away from under the emit.
        return QString::fromStdString(race_->missedStarts().front());
    };
    connect(confirmMissedItem, &QAction::triggered, this, [this, oldestMissed] {
        if (const auto number = oldestMissed())
            emit confirmNotStartedRequested(*number);
    });
    connect(dismissMissedItem, &QAction::triggered, this, [this, oldestMissed] {
        if (const auto number = oldestMissed())
            emit dismissMissedStartRequested(*number);
    });
}

void RaceWindow::closeEvent(QCloseEvent* event) {
    // Without a check set, the window closes at once. A check that returns false keeps it open,
    // and the program with it.
    if (closeCheck_ && !closeCheck_()) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with this window, whatever else is open (the manual, a message): another
    // window left open would keep the clock, the port and the race running unseen, and the
    // shutdown with the autosave would wait for it. Does nothing outside the message loop.
    QCoreApplication::quit();
}

void RaceWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutControls();
    fitControls();
}

void RaceWindow::updateDate() {
    // A default-constructed QLocale takes the application's default, which RaceTimerApplication
    // sets to German, whatever the system's language.
    const QLocale locale;
    // Read once for both halves of the text: two readings around midnight could pair the old date
    // with the new time.
    const QDateTime now = clock_.now();
    dateLabel->setText(locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral("   ") +
                       locale.toString(now.time(), QLocale::ShortFormat));
}

StartNumberBox& RaceWindow::startNumberInput() {
    return *startNumberBox;
}

void RaceWindow::followBarrier(const LightBarrier& barrier) {
    ledView_->follow(barrier);
}

ClockColors RaceWindow::clockColors() const {
    // The braces fill ClockColors by position, so this order must follow the order of its fields.
    return {clockPanel->backgroundColor(), clockPanel->raceClockColor(),
            clockPanel->leadingZeroColor(), clockPanel->competitorClockColor()};
}

void RaceWindow::setClockColors(const ClockColors& colors) {
    clockPanel->setBackgroundColor(colors.background);
    clockPanel->setRaceClockColor(colors.raceClock);
    clockPanel->setLeadingZeroColor(colors.leadingZero);
    clockPanel->setCompetitorClockColor(colors.competitorClock);
    // Comes last, so that the colours are applied with all four already in place.
    clockPanel->applyDisplayColors();
}

void RaceWindow::showAccuracy(int accuracy) {
    clockPanel->applyAccuracy(accuracy);
}

QRect RaceWindow::outerBounds() const {
    // A maximized window is stored with its maximized bounds, and comes back as a normal one.
    const QRect frame = frameGeometry();
    // The position is that of the real frame, but the size adds fixed frame measures instead of
    // the window manager's. setOuterBounds subtracts the same constants, so a client width of 800
    // is stored as 800 + kFrameWidth and comes back as 800. With measured frames the window could
    // grow or shrink from one run to the next.
    return {frame.x(), frame.y(), width() + kFrameWidth, height() + kFrameHeight};
}

// The minimum applies to the outer size, before the frame is taken off. A stored size that is too
// small, or empty, therefore gives the smallest permitted window and not a negative client size.
void RaceWindow::setOuterBounds(std::optional<int> left, std::optional<int> top, QSize outerSize) {
    // Stored bounds are outer bounds; the client area is what Qt sizes.
    resize(std::max(outerSize.width(), StoredSettings::kMinWidth) - kFrameWidth,
           std::max(outerSize.height(), StoredSettings::kMinHeight) - kFrameHeight);
    // A missing coordinate keeps its present value: with left 40 and no top, the window moves to x
    // = 40 at its current height on the screen. With neither, the placing is left to the system.
    if (left || top)
        move(left.value_or(x()), top.value_or(y()));
}

void RaceWindow::showLiveAddresses(const QStringList& urls) {
    liveAddresses_ = urls;
    liveAddressLabel->setToolTip(urls.join(QLatin1Char('\n')));
    liveAddressLabel->setVisible(!urls.isEmpty());
    fitLiveAddress();
    // With no addresses left, an open QR dialog would show codes that lead nowhere, so it closes.
    // A hidden dialog needs no update, because openLiveQr hands over the current list each time,
    // and an unchanged list leaves the visible one alone.
    if (urls.isEmpty())
        liveQrDialog->close();
    else if (liveQrDialog->isVisible() && liveQrDialog->urls() != urls)
        liveQrDialog->setUrls(urls);
}

void RaceWindow::fitLiveAddress() {
    if (liveAddresses_.isEmpty())
        return;
    // Built from the stored list and not from the label's present text, which may already be
    // shortened; that way a wider window gets the cut part back. With three addresses the line
    // reads "Live: ", the first address and " +2".
    QString text = QStringLiteral("Live: ") + liveAddresses_.first();
    if (liveAddresses_.size() > 1)
        text += QStringLiteral(" +%1").arg(liveAddresses_.size() - 1);
    // A window too narrow for the whole line keeps its ends; the tooltip and the QR code have
    // the rest.
    liveAddressLabel->setText(QFontMetrics(liveAddressLabel->font())
                                  .elidedText(text, Qt::ElideMiddle, liveAddressLabel->width()));
}

void RaceWindow::openLiveQr() {
    liveQrDialog->setUrls(liveAddresses_);
    liveQrDialog->show();
    // show does nothing for a dialog that is already open, so raising and activating bring it
    // forward from behind other windows.
    liveQrDialog->raise();
    liveQrDialog->activateWindow();
}

void RaceWindow::focusClocks() {
    leftPanel->setFocus(Qt::OtherFocusReason);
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
    // Reached only by a value without a case above. showControls uses the result unchecked, so a
    // new RaceButton that it goes through needs its case here.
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
    // The end button has no menu item; callers must be ready for null, as showControls is.
    case RaceButton::End:
        break;
    }
    return nullptr;
}

QToolButton* RaceWindow::officeButton(OfficeProgram program) const {
    return program == OfficeProgram::WordProcessor ? wordButton : spreadsheetButton;
}

void RaceWindow::followRace(const RaceControl& race) {
    // Set before anything is connected or shown, because the show methods read the race through
    // this pointer. The race must outlive its use here: the pointer, and the references kept by
    // the grid's two callbacks, do not own it. A second call would connect the table's signals
    // again on top of the first ones.
    race_ = &race;
    connect(&race, &RaceControl::controlsChanged, this, [this, &race] { showControls(race); });
    connect(&race, &RaceControl::clockRunningChanged, this, &RaceWindow::runClockTimer);
    connect(&race, &RaceControl::timeShown, this, &RaceWindow::showTime);
    connect(&race, &RaceControl::focusRequested, this, &RaceWindow::focus);
    connect(&race, &RaceControl::openFinishTimesChanged, this,
            [this, &race] { showOpenFinishTimes(race); });
    // The selected competitor's name: his row, the number in it and the participant list are
    // read anew whenever one of them changes.
    connect(&race, &RaceControl::participantsChanged, this, &RaceWindow::showSelectedRider);
    connect(&table_, &ProtocolTable::currentChanged, this, &RaceWindow::showSelectedRider);
    connect(&table_, &ProtocolTable::rowsChanged, this, &RaceWindow::showSelectedRider);
    connect(&table_, &ProtocolTable::loaded, this, &RaceWindow::showSelectedRider);
    // Other columns and other rows cannot change whose name is shown, so those cells cost no
    // lookup.
    connect(&table_, &ProtocolTable::cellChanged, this, [this](int col, int row) {
        if (col == ProtocolTable::kColNumber && row == table_.currentRow())
            showSelectedRider();
    });
    // The grid gets a lookup, not a copy of the list, so a changed participant list shows at the
    // next repaint without being handed over again.
    protocolGrid->setRiders(
        [&race](std::string_view number) { return race.participants().find(number); });
    protocolGrid->setNotes([&race](std::string_view number) {
        const std::string text = race.departureText(std::string(number));
        // Null where no departure is known for the number; the note then counts as not early.
        const Departure* departure = race.departureOf(std::string(number));
        return RowNote{QString::fromStdString(text), departure != nullptr && departure->early()};
    });
    // The schedule's plan, departures, open start times and missed windows; the next start
    // also moves on with every START (a row's tick cell) and every status.
    connect(&race, &RaceControl::scheduleChanged, this, &RaceWindow::showSchedule);
    // Read once the command is done, not at each of its cells.
    const auto soon = [this] { countdownTimer->start(0); };
    // Starting a running timer again replaces its pending timeout. A command that changes ten
    // cells thus leads to one showNextStart, once control is back in the event loop, and that run
    // also sets the next countdown step.
    connect(&table_, &ProtocolTable::cellChanged, this, soon);
    connect(&table_, &ProtocolTable::rowsChanged, this, soon);
    connect(&table_, &ProtocolTable::loaded, this, soon);
    connect(&race, &RaceControl::controlsChanged, this, soon);
    // The signals report only later changes, so the present state is shown once by hand. That
    // includes a race whose clock is already running when the window begins to follow it.
    showControls(race);
    showOpenFinishTimes(race);
    showSelectedRider();
    showSchedule();
    runClockTimer(race.clockRunning());
}

void RaceWindow::showSelectedRider() {
    const int row = table_.currentRow();
    const Participant* rider = nullptr;
    // Row 0 and below, or a row beyond the end, count as no selection. The rider then stays null
    // and all three labels go empty, as they do for a number the participant list does not have.
    if (race_ != nullptr && row > 0 && row < table_.rowCount())
        rider = race_->participants().find(table_.getCell(ProtocolTable::kColNumber, row));
    // Takes a pointer to the member to read, so the check for a missing rider stands in one place
    // for all three labels.
    const auto text = [rider](const std::string Participant::*field) {
        return rider != nullptr ? QString::fromStdString(rider->*field) : QString();
    };
    riderNameLabel->setText(text(&Participant::name));
    riderCategoryLabel->setText(text(&Participant::category));
    riderClubLabel->setText(text(&Participant::club));
    // The whole of what a label may have cut off.
    const QString tip = riderToolTip(rider);
    for (ElidedLabel* l : {riderNameLabel, riderCategoryLabel, riderClubLabel})
        l->setToolTip(tip);
    // The departure belongs to the same row and number, so it has to change along with the name.
    showDeparture();
}

void RaceWindow::showDeparture() {
    const int row = table_.currentRow();
    std::string number;
    if (race_ != nullptr && row > 0 && row < table_.rowCount())
        number = table_.getCell(ProtocolTable::kColNumber, row);
    // Stays null without a race, which hides the label. Inside the block below, a departure that
    // is not null therefore also means that race_ is set.
    const Departure* departure = race_ != nullptr ? race_->departureOf(number) : nullptr;
    departureLabel->setVisible(departure != nullptr);
    if (departure != nullptr) {
        departureLabel->setText(QString::fromStdString(race_->departureText(number)));
        // Both cases set background and text colour in full; otherwise the yellow of an early
        // departure would stay when a rider without one is selected.
        departureLabel->setStyleSheet(
            departure->early()
                ? QStringLiteral("QLabel { background: #ffff00; color: #c00000; }")
                : QStringLiteral("QLabel { background: transparent; color: #000000; }"));
    }
    // Runs whether or not there is a departure, since showing or hiding the label changes the room
    // the rider's texts have.
    layoutRider();
}

void RaceWindow::showSchedule() {
    showNextStart();
    showStartNotices();
    showDeparture();
    // The grid fetches its notes through the callback while painting and hears nothing of a
    // changed schedule, so it has to be told to repaint.
    protocolGrid->viewport()->update();
}

void RaceWindow::showNextStart() {
    if (race_ == nullptr)
        return;
    // Measured against the race's tick counter at each call and not counted down from the last
    // value, so a late timeout does not add up to a wrong countdown.
    const std::optional<RaceControl::NextStart> next = race_->nextStartAt(race_->ticks().now());
    if (next) {
        nextStartLabel->setText(QString::fromStdString(race_->nextStartText(next->planned)));
        nextStartLabel->setToolTip(nextStartLabel->text());
        nextStartCountdown->setText(QString::fromStdString(countdownText(next->msToStart)));
        // Past the planned moment (a start window still open): red.
        nextStartCountdown->setStyleSheet(
            next->msToStart > 0 ? QString() : QStringLiteral("QLabel { color: #ff4040; }"));
        // Sets up the next call of this method, which keeps the countdown going for as long as
        // there is a next start.
        countdownTimer->start(countdownStepMs(next->msToStart));
    } else {
        // The chain ends here. A change in the table, the controls or the schedule calls this
        // method again and can set it going anew.
        countdownTimer->stop();
    }
    // True exactly when the panel is in the wrong state: a next start while hidden, or none while
    // shown. isHidden is asked because isVisible is false for every child until the window itself
    // is on the screen. Countdown steps that change neither leave the layout alone.
    if (next.has_value() == nextStartPanel->isHidden()) {
        nextStartPanel->setVisible(next.has_value());
        layoutControls();
    }
}

// Uses race_ without a check: the calls come through showSchedule, which followRace connects and
// calls only after setting the pointer.
void RaceWindow::showStartNotices() {
    std::vector<StartNoticeList::OpenStart> open;
    for (std::int32_t tick : race_->openStartTimes().ticks())
        open.push_back({tick, QString::fromStdString(race_->raceClockTextAt(tick))});
    // Must be read before showNotices changes the content. A hidden list counts as 0, so a list
    // appearing with a height of 40 compares 40 with 0 and leads to a new layout, while an update
    // that keeps it at 40 does not.
    const int before = startNoticeList->isHidden() ? 0 : startNoticeList->wantedHeight();
    startNoticeList->showNotices(open, race_->missedStarts());
    const bool shown = startNoticeList->count() > 0;
    startNoticeList->setVisible(shown);
    if ((shown ? startNoticeList->wantedHeight() : 0) != before)
        layoutControls();
}

void RaceWindow::showControls(const RaceControl& race) {
    for (RaceButton b : {RaceButton::Start, RaceButton::Stop, RaceButton::End, RaceButton::Reset}) {
        button(b)->setEnabled(race.enabled(b));
        button(b)->setColor(race.color(b));
        // Disabling the button alone would leave F5 and F9 working, as the shortcuts belong to the
        // items.
        if (QAction* item = menuItem(b))
            item->setEnabled(race.enabled(b));
    }
    settingsButton->setEnabled(race.setupAllowed());
    loadListButton->setEnabled(race.setupAllowed());
}

void RaceWindow::showOpenFinishTimes(const RaceControl& race) {
    std::vector<OpenFinishList::Item> items;
    for (std::int32_t tick : race.openFinishTimes().ticks())
        items.push_back({tick, QString::fromStdString(race.raceClockTextAt(tick))});
    openFinishList->showTimes(items);
    const bool shown = !items.empty();
    // Only appearing and disappearing moves the other controls; further times within a shown list
    // leave the layout as it is, unlike the start notices, where a change of height counts too.
    if (shown == openFinishList->isHidden()) {
        openFinishList->setVisible(shown);
        layoutControls();
    }
}

void RaceWindow::focus(RaceFocus target) {
    switch (target) {
    case RaceFocus::StartNumber:
        focusStartNumber();
        break;
    case RaceFocus::StartButton:
        startButton->setFocus(Qt::OtherFocusReason);
        break;
    case RaceFocus::ResetButton:
        resetButton->setFocus(Qt::OtherFocusReason);
        break;
    }
}

void RaceWindow::runClockTimer(bool on) {
    // A repeated "on" is passed over, as starting again would cut the running period short. The
    // refresh rate is read only at a start, so a window moved to another screen keeps its old
    // interval until the clock next stops and starts.
    if (on && !clockTimer->isActive()) {
        // One repaint per frame the screen shows: hundredths painted faster than the screen
        // refreshes cost the program and the X server CPU for pictures nobody sees.
        const QScreen* shownOn = screen();
        clockTimer->setInterval(ClockFace::tickInterval(shownOn ? shownOn->refreshRate() : 0));
        clockTimer->start();
    } else if (!on)
        clockTimer->stop();
}

void RaceWindow::focusStartNumber() {
    startNumberBox->setFocus(Qt::OtherFocusReason);
}

void RaceWindow::showTime(int clock, std::int32_t ms) {
    clockPanel->showTime(clock, ms);
}

void RaceWindow::showExportButtons(const ExportButtonStates& states, bool officeFree) {
    // One office export at a time: while one runs, the office buttons take no press.
    saveButton->setEnabled(states.saveButton);
    printButton->setEnabled(states.printButton);
    wordButton->setEnabled(states.wordButton && officeFree);
    spreadsheetButton->setEnabled(states.spreadsheetButton && officeFree);
    htmlButton->setEnabled(states.htmlButton);
}

void RaceWindow::showOfficeExportRunning(OfficeProgram program, bool running) {
    QToolButton* b = officeButton(program);
    // The pressed look is only for the time of the export; a button left checkable would stay down
    // after an ordinary click. At the start of a run this must come before setChecked, which Qt
    // ignores on a button that is not checkable.
    b->setCheckable(running);
    b->setChecked(running);
    // The tooltip itself carries the state: the suffix is added at the start and cut off at the
    // end, and an end without a start finds no suffix and changes nothing. Starts and ends must
    // alternate for each button, since two starts in a row would add the suffix twice and one end
    // removes it once.
    QString tip = b->toolTip();
    if (running)
        tip += kRunningSuffix;
    else if (tip.endsWith(kRunningSuffix))
        tip.chop(kRunningSuffix.size());
    b->setToolTip(tip);
}
