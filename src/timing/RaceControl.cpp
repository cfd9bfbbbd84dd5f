/*
 * Turns start and finish ticks into protocol rows and keeps the race state around them: buttons,
 * clocks, the finish history and the open finish times. The table is the shared store. A row with
 * a numeric tick cell and no time is on course, and after the finish its tick cell holds the run
 * time instead of the start tick. A start goes through startRow(), a finish through stopAt() or
 * assignOpenFinish(), and both finishing paths write the cells, journal the row, rank the table
 * and then choose the next finisher. Selections come back from the table as signals and decide
 * which of START and STOP is offered, so initialize() must run before the race is operated.
 */
#include "timing/RaceControl.h"

#include "base/StrictInt.h"
#include "display/TimeText.h"
#include "timing/ProtocolTable.h"
#include "timing/Ranking.h"
#include "timing/StartNumberBox.h"
#include "timing/TickAlarm.h"
#include "timing/TickColumn.h"
#include "timing/TickCounter.h"
#include "timing/YesNoQuestion.h"

#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <unordered_map>

// Nothing is connected here; until initialize() runs, a row selected in the table does not reach
// the buttons or the number box.
RaceControl::RaceControl(ProtocolTable& table, const TickCounter& ticks, StartNumberBox& numberBox,
                         YesNoQuestion& question, QObject* parent)
    : QObject(parent), table_(table), ticks_(ticks), numberBox_(numberBox), question_(question) {}

// Call it once: a second call would connect the same slots again, and one selection or load would
// then be handled twice.
void RaceControl::initialize() {
    connect(&table_, &ProtocolTable::rowSelected, this, &RaceControl::rowSelected);
    connect(&table_, &ProtocolTable::loaded, this, &RaceControl::protocolLoaded);
    // The time column sorts by this comparison instead of by its plain text.
    table_.setColumnCompare(ProtocolTable::kColTime, compareTimeText);
}

// Returns before the signal when nothing changes, so listeners are not told again about a state
// they already have. The other setters here follow the same rule.
void RaceControl::setEnabled(RaceButton button, bool enabled) {
    if (enabled_[index(button)] == enabled)
        return;
    enabled_[index(button)] = enabled;
    emit controlsChanged();
}

void RaceControl::setColor(RaceButton button, Color color) {
    if (colors_[index(button)] == color)
        return;
    colors_[index(button)] = color;
    emit controlsChanged();
}

void RaceControl::setSetupAllowed(bool allowed) {
    if (setupAllowed_ == allowed)
        return;
    setupAllowed_ = allowed;
    emit controlsChanged();
}

// Can emit controlsChanged twice, once for each property that differs; between the two a listener
// sees the new enabled state with the old colour.
void RaceControl::setButton(RaceButton button, bool enabled, Color color) {
    setEnabled(button, enabled);
    setColor(button, color);
}

void RaceControl::setClock(bool on) {
    if (clockOn_ == on)
        return;
    clockOn_ = on;
    emit clockRunningChanged(on);
}

void RaceControl::start() {
    startAt(ticks_.now());
}

// START is enabled by showRow() only for a row with neither tick nor time, so the button state
// stands in for checking the selected row again. A tick that arrives while it is disabled is
// dropped.
void RaceControl::startAt(std::int32_t tick) {
    if (!enabled(RaceButton::Start))
        return;
    startRow(table_.currentRow(), tick, StartedBy::Command);
}

// Gives the row whose start is due, or 0 when nobody waits or the race has ended; 0 is the header,
// so it can't be mistaken for a competitor. With waiting rows 1 to 3 numbered 7, 4 and 9 and the
// order 4, 7, the answer is row 2, and once 4 has started it is row 1.
int RaceControl::nextStartRow() const {
    if (ended())
        return 0;
    const int rows = table_.rowCount();
    // Each number's first row that has not started, in one pass: a long list stays quick.
    std::unordered_map<std::string, int> waiting;
    // The fallback when no entry of the start order is waiting. A blank row at the end has neither
    // tick nor time and therefore counts as waiting too.
    int firstWaiting = 0;
    for (int r = 1; r < rows; ++r) {
        // A status ("n. a.") is no one waiting for his start.
        if (!table_.getCell(ProtocolTable::kColTick, r).empty() ||
            !table_.getCell(ProtocolTable::kColTime, r).empty())
            continue;
        // try_emplace keeps the first row of a number that stands twice; plain assignment would
        // let the last one win.
        waiting.try_emplace(table_.getCell(ProtocolTable::kColNumber, r), r);
        if (firstWaiting == 0)
            firstWaiting = r;
    }
    for (const std::string& entry : startOrder_)
        if (const auto it = waiting.find(entry); it != waiting.end())
            return it->second;
    return firstWaiting;
}

// Does not ask for the START button, because that describes the selected row and the gate may
// start another one. The range test has to come before the cells are read.
void RaceControl::startRowAt(int row, std::int32_t tick) {
    if (ended() || row < 1 || row >= table_.rowCount() ||
        !table_.getCell(ProtocolTable::kColTick, row).empty() ||
        !table_.getCell(ProtocolTable::kColTime, row).empty())
        return;
    startRow(row, tick, StartedBy::Gate);
}

// Common path of all starts; r must be a data row that exists. The number is settled before the
// journal entry and the search in the missed starts, since both read it back from the cell.
void RaceControl::startRow(int r, std::int32_t tick, StartedBy by) {
    // By the gate or by the plan, nobody pressed a key: the selection and the box stay.
    const bool gate = by != StartedBy::Command;
    // startTick_ belongs to the selected row's running clock, so a start that leaves the selection
    // alone must not touch it.
    if (!gate)
        startTick_ = tick;
    // The first start fixes the zero of the race clock, so its own split is 0. If it came at tick
    // 5000, a start at 35000 gets a split of 30000 ms.
    if (!raceStarted_) {
        raceStarted_ = true;
        raceStartTick_ = tick;
        setButton(RaceButton::End, true, Colors::Blue);
    }

    // Both are read before the table changes: adding a row moves the selection, and once the tick
    // is written row r itself would count as running.
    const int selected = table_.currentRow();
    const bool selectedRuns = runningRow(selected);
    table_.setCell(ProtocolTable::kColPlace, r, "-");
    std::int32_t n = 0;
    if (auto fromRow = tryStrToInt(table_.getCell(ProtocolTable::kColNumber, r)))
        n = *fromRow;
    else if (auto typed = tryStrToInt(numberBox_.text()); typed && !gate)
        n = *typed; // what the box holds belongs to the selected row, not to the gate's
    table_.setCell(ProtocolTable::kColSplit, r,
                   formatTime(tickDiff(tick, raceStartTick_), accuracy_));
    TickColumn::setStartTick(table_, r, tick);
    // Starting the last row appends a blank one, so there is always a row r + 1 to select and to
    // start next.
    if (table_.rowCount() == r + 1) {
        // The new row moves the selection to row 1; the gate puts it back below, without the
        // box taking row 1's number meanwhile.
        quietSelection_ = gate;
        const auto loud = qScopeGuard([this] { quietSelection_ = false; });
        table_.setRowCount(table_.rowCount() + 1);
        table_.setCell(ProtocolTable::kColPlace, table_.rowCount() - 1, "-");
        table_.resetColumnWidths();
    }
    // The number comes from the row, else from the box for a start by key, else from the row's
    // position. Row 3 without any number becomes "3", and so does a row whose number is 0.
    table_.setCell(ProtocolTable::kColNumber, r, intToStr(n != 0 ? n : r));
    JournalEntry started = JournalEntry::of(JournalEvent::Start, tick);
    started.row = r;
    started.number = table_.getCell(ProtocolTable::kColNumber, r);
    started.split = table_.getCell(ProtocolTable::kColSplit, r);
    if (by == StartedBy::Plan)
        if (const PlannedStart* planned = plannedStartOf(started.number))
            started.note = "nach Plan " + formatTimeOfDay(planned->timeOfDayMs);
    emit journalEntry(std::move(started));
    if (gate) {
        table_.setSelection(selected);
        showRow(selected);
        // A selected row that nobody ran on (the row a start by key moved to, a finished
        // competitor looked at, even the row just started) is no next finisher: the earliest
        // starter among those running is, as after a finish.
        if (!selectedRuns)
            table_.selectRow(earliestRunningRow());
    } else {
        // Selecting the next row brings its number into the box by way of rowSelected(); the box
        // is emptied further down, so that order matters.
        table_.selectRow(r + 1);
    }

    setClock(true);
    startLockoutAt(tick);
    setSetupAllowed(false);
    if (!gate) {
        numberBox_.setText("");
        emit focusRequested(RaceFocus::StartNumber);
    }
    // A competitor proposed as missed who starts after all is no longer one.
    if (const auto missed = std::find(missedStarts_.begin(), missedStarts_.end(),
                                      table_.getCell(ProtocolTable::kColNumber, r));
        missed != missedStarts_.end()) {
        missedStarts_.erase(missed);
        emit scheduleChanged();
    }
    updateAlarm();
    emit exportStateChanged();
}

void RaceControl::stop() {
    stopAt(ticks_.now());
}

// Finishes the selected row. With a start tick of 5000 and a stop at 65500 the time is 60500 ms.
// The tick is passed in, so the result does not depend on how long the handling takes.
void RaceControl::stopAt(std::int32_t now) {
    if (!enabled(RaceButton::Stop))
        return;
    const int r = table_.currentRow();
    // A copy, because setFinishMs() below replaces the start tick in this cell.
    const std::string t = table_.getCell(ProtocolTable::kColTick, r);
    if (t.empty())
        return;
    stopTick_ = now;
    const std::int32_t ms = tickDiff(stopTick_, strToInt(t));
    table_.setCell(ProtocolTable::kColTime, r, formatTime(ms, accuracy_));
    TickColumn::setFinishMs(table_, r, ms);
    // A reference into the table, good only until the rows move. The history and the journal entry
    // are therefore filled before the ranking, and the journal names the row as it stood at the
    // finish.
    const std::string& number = table_.getCell(ProtocolTable::kColNumber, r);
    finishes_.push_back({number, stopTick_, ms});
    JournalEntry stopped = JournalEntry::of(JournalEvent::Stop, stopTick_);
    stopped.row = r;
    stopped.number = number;
    stopped.time = table_.getCell(ProtocolTable::kColTime, r);
    stopped.ms = ms;
    emit journalEntry(std::move(stopped));
    if (r < table_.rowCount() - 1)
        table_.selectRow(r + 1);
    rankResults(table_, nullptr);
    selectNextFinisher();
}

// Runs after the ranking, because sorting changes the row indexes.
void RaceControl::selectNextFinisher() {
    // The rows on course need not stand in start order (a row chosen by hand for START): the
    // start ticks decide. With nobody on course, the first row without a time.
    int next = earliestRunningRow();
    if (next == 0)
        next = table_.findRow(ProtocolTable::kColTime, "");
    if (next <= 0)
        return;
    // The handler is called directly, so the buttons, startTick_ and the box already fit the row
    // when the selection is set.
    rowSelected(next);
    table_.setSelection(next);
}

// The end tick is taken first and used for both the journal and the signal, so the two agree.
void RaceControl::endRace() {
    endTick_ = ticks_.now();
    emit journalEntry(JournalEntry::of(JournalEvent::End, *endTick_));
    setClock(false);
    setButton(RaceButton::End, false, Colors::ButtonFace);
    setButton(RaceButton::Start, false, Colors::ButtonFace);
    setButton(RaceButton::Stop, false, Colors::ButtonFace);
    setButton(RaceButton::Reset, true, Colors::Black);
    emit focusRequested(RaceFocus::ResetButton);
    updateAlarm();
    emit raceEnded(*endTick_);
}

void RaceControl::reset() {
    if (!enabled(RaceButton::Reset))
        return;
    // The dialog's own captions come back however the question ends.
    const auto restore = qScopeGuard([this] { question_.setButtonCaptions("Ja", "Nein"); });
    // Any answer other than kYes returns before the race is touched.
    question_.setQuestion("Protokoll wird gelöscht!");
    question_.setActiveButton(YesNoQuestion::Focus::No);
    question_.setButtonCaptions("OK", "Abbrechen");
    if (question_.showModal() != YesNoQuestion::kYes)
        return;

    // Journalled before anything is cleared, so the entry precedes all that the clearing sets off.
    emit journalEntry(JournalEntry::of(JournalEvent::Reset, ticks_.now()));
    finishes_.clear();
    if (!openFinishTimes_.empty()) {
        openFinishTimes_.clear();
        emit openFinishTimesChanged();
    }
    endTick_.reset();
    // Clearing the table raises selections that set START and STOP through showRow(). The buttons
    // are therefore put into their starting state only at the end.
    table_.clearTable();
    numberBox_.setItems({});
    setClock(false);
    raceStarted_ = false;
    raceStartTick_ = 0;
    departures_.clear();
    openStartTimes_.clear();
    missedStarts_.clear();
    heldBack_.clear();
    dismissedStarts_.clear();
    scheduleClock_.reset();
    scheduleClockKept_ = false;
    startOrder_.clear();
    setParticipants({});
    // setParticipants() returns without planning when the list was already empty, so the plan is
    // renewed here in either case.
    replan();
    emit scheduleChanged();
    table_.resetColumnWidths();
    emit timeShown(0, 0);
    emit timeShown(1, 0);
    setSetupAllowed(true);
    setEnabled(RaceButton::Start, true);
    setEnabled(RaceButton::Reset, false);
    setColor(RaceButton::Reset, Colors::ButtonFace);
    setColor(RaceButton::Start, Colors::Green);
    emit focusRequested(RaceFocus::StartButton);
    emit exportStateChanged();
}

// An equal list changes nothing and leaves the plan alone. Listeners hear of the new list before
// the plan is made from it.
void RaceControl::setParticipants(ParticipantList participants) {
    if (participants == participants_)
        return;
    participants_ = std::move(participants);
    emit participantsChanged();
    replan();
}

void RaceControl::protocolLoaded(const QString& fileName) {
    // The loaded rows are not this session's finishes, and their ticks may be of another run.
    finishes_.clear();
    // The count leaves out the header: a table of 12 rows is noted as "(11 Zeilen)".
    JournalEntry entry = JournalEntry::of(JournalEvent::ProtocolLoaded, ticks_.now());
    entry.note = fileName.toStdString() + " (" + std::to_string(table_.rowCount() - 1) + " Zeilen)";
    emit journalEntry(std::move(entry));
    // Who waits for his start is read from the rows.
    emit scheduleChanged();
    updateAlarm();
}

// Finds where a finish stands now, since sorting moves rows. The tick cell must still hold the
// finish's own run time, so a row that was started again or given another time no longer matches.
// Returns 0 when the finish no longer stands.
int RaceControl::rowOf(const Finish& finish) const {
    for (int r = 1; r < table_.rowCount(); ++r) {
        if (table_.getCell(ProtocolTable::kColNumber, r) == finish.number &&
            !table_.getCell(ProtocolTable::kColTime, r).empty() && !statusOf(table_, r) &&
            table_.getCell(ProtocolTable::kColTick, r) == intToStr(finish.ms))
            return r;
    }
    return 0;
}

// Walks from the newest finish back and passes over those whose row no longer matches. They stay
// in the list; this only skips them.
std::optional<RaceControl::Finish> RaceControl::latestFinish() const {
    for (auto it = finishes_.rbegin(); it != finishes_.rend(); ++it) {
        if (rowOf(*it) > 0)
            return *it;
    }
    return std::nullopt;
}

std::optional<RaceControl::ShownFinish> RaceControl::lastFinishShown() const {
    const std::optional<Finish> finish = latestFinish();
    if (!finish)
        return std::nullopt;
    // rowOf() can't give 0 here, because latestFinish() returns only finishes that it has found in
    // the table.
    return ShownFinish{finish->number, table_.getCell(ProtocolTable::kColTime, rowOf(*finish))};
}

// Puts a finished competitor back on course. The finish is held as a copy, since the list may grow
// while the question is open.
void RaceControl::takeBackFinish() {
    const std::optional<Finish> finish = latestFinish();
    if (!finish)
        return;
    question_.setQuestion("Zieleinlauf von Nr. " + finish->number + " zurücknehmen?");
    question_.setButtonCaptions("Ja", "Nein");
    question_.setActiveButton(YesNoQuestion::Focus::No);
    if (question_.showModal() != YesNoQuestion::kYes)
        return;
    // The light barrier goes on while the question is open: the finish that was asked about is
    // taken back, not one that came meanwhile, and only if it still stands.
    const int r = rowOf(*finish);
    if (r == 0)
        return;
    finishes_.erase(std::find(finishes_.begin(), finishes_.end(), *finish));
    // The start tick was overwritten by the run time, so it is worked back: a finish at 65500
    // after 60500 ms gives a start at 5000.
    const std::int32_t startTick = tickDiff(finish->stopTick, finish->ms);
    JournalEntry entry = JournalEntry::of(JournalEvent::TakeBack, ticks_.now());
    entry.row = r;
    entry.number = finish->number;
    // Read before the cell is emptied below, otherwise the journal would lose the time that was
    // taken back.
    entry.time = table_.getCell(ProtocolTable::kColTime, r);
    entry.ms = finish->ms;
    entry.note = "Ziel bei Tick " + std::to_string(finish->stopTick) + ", läuft wieder seit Tick " +
                 std::to_string(startTick);
    if (finish->fromOpenTime)
        entry.note += "; wieder offene Zielzeit";
    emit journalEntry(std::move(entry));
    table_.setCell(ProtocolTable::kColPlace, r, "-");
    table_.setCell(ProtocolTable::kColTime, r, "");
    TickColumn::setStartTick(table_, r, startTick);
    // The places behind him move up. The sort leaves his row above every row without a time;
    // it goes back among those running where his start puts him, and the next STOP (key,
    // number or barrier) is for the earliest starter among those running, as after a finish.
    rankResults(table_, nullptr);
    // The ranking may have moved him, so r is no longer valid. Number, empty time and start tick
    // together identify his row, even if another row has the same number.
    for (int row = 1; row < table_.rowCount(); ++row) {
        if (table_.getCell(ProtocolTable::kColNumber, row) == finish->number &&
            table_.getCell(ProtocolTable::kColTime, row).empty() &&
            table_.getCell(ProtocolTable::kColTick, row) == intToStr(startTick)) {
            placeAmongRunning(row, startTick);
            break;
        }
    }
    selectNextFinisher();
    // The time came from the open list, so it returns there and can be given to another
    // competitor.
    if (finish->fromOpenTime)
        reopenFinish(finish->openTick);
    // Someone is on the course again: the clocks run, also after END.
    setClock(true);
    emit focusRequested(RaceFocus::StartNumber);
    emit exportStateChanged();
}

// Defines "on course" for this class: a numeric tick and no time. The time must be checked as
// well, because a finished row also has a number in its tick cell.
bool RaceControl::runningRow(int row) const {
    return tryStrToInt(table_.getCell(ProtocolTable::kColTick, row)) &&
           table_.getCell(ProtocolTable::kColTime, row).empty();
}

// Gives 0 when nobody is running. Of two equal start ticks the upper row wins, as only a truly
// earlier tick replaces the choice. Ticks 900, 400 and 700 in rows 1 to 3 give row 2.
int RaceControl::earliestRunningRow() const {
    int earliest = 0;
    std::int32_t earliestTick = 0;
    for (int r = 1; r < table_.rowCount(); ++r) {
        if (!runningRow(r))
            continue;
        // runningRow() has already proved that the cell is a number, so the strict conversion
        // can't fail here.
        const std::int32_t tick = strToInt(table_.getCell(ProtocolTable::kColTick, r));
        // Wrapping differences: a race may run across the counter's wrap.
        if (earliest == 0 || tickDiff(tick, earliestTick) < 0) {
            earliest = r;
            earliestTick = tick;
        }
    }
    return earliest;
}

// Relies on the other running rows standing in start order, as the first later starter ends the
// search. An equal start tick does not count as later, so he goes behind that row.
void RaceControl::placeAmongRunning(int row, std::int32_t startTick) {
    // Before the first of the others who started after him, else behind the last of them.
    int later = 0;
    int last = 0;
    for (int r = 1; r < table_.rowCount(); ++r) {
        if (r == row || !runningRow(r))
            continue;
        if (tickDiff(strToInt(table_.getCell(ProtocolTable::kColTick, r)), startTick) > 0) {
            later = r;
            break;
        }
        last = r;
    }
    // Taking his row out moves the rows below it up by one, hence the two cases. From row 2 to
    // before row 5 the target is 4; from row 6 to before row 3 it is 3. Behind the last runner,
    // row 2 with last 5 goes to 5, and row 6 with last 3 goes to 4. With nobody else running he
    // stays where he is.
    int to = row;
    if (later > 0)
        to = later > row ? later - 1 : later;
    else if (last > 0)
        to = last > row ? last : last + 1;
    table_.moveRow(row, to);
}

RaceRecoveryState RaceControl::recoveryState() const {
    // Only END enables RESET, and only RESET disables it again.
    return {raceStarted_,
            raceStartTick_,
            clockOn_,
            enabled(RaceButton::Reset),
            enabled(RaceButton::Start),
            enabled(RaceButton::Stop)};
}

// The table must already hold its rows and its current row, because START and STOP are decided
// from that row's cells.
void RaceControl::restoreRace(const RaceRecoveryState& state) {
    raceStarted_ = state.started;
    raceStartTick_ = state.started ? state.raceStartTick : 0;
    endTick_.reset();
    setSetupAllowed(!state.started && !state.ended);
    const bool endOffered = state.started && !state.ended;
    setButton(RaceButton::End, endOffered, endOffered ? Colors::Blue : Colors::ButtonFace);
    setButton(RaceButton::Reset, state.ended, state.ended ? Colors::Black : Colors::ButtonFace);

    const int r = table_.currentRow();
    const std::string& tick = table_.getCell(ProtocolTable::kColTick, r);
    // A saved button state alone is not enough: STOP saved as enabled still stays off if the
    // current row has a time or its tick is not a number.
    const bool start =
        state.startEnabled && tick.empty() && table_.getCell(ProtocolTable::kColTime, r).empty();
    const std::optional<std::int32_t> ticks = tryStrToInt(tick);
    const bool stop =
        state.stopEnabled && ticks && table_.getCell(ProtocolTable::kColTime, r).empty();
    setButton(RaceButton::Start, start, start ? Colors::Green : Colors::ButtonFace);
    setButton(RaceButton::Stop, stop, stop ? Colors::Red : Colors::ButtonFace);
    // clockTick() measures the runner's clock from startTick_, so it has to fit the row for which
    // STOP is offered.
    if (stop)
        startTick_ = *ticks;
    setClock(state.started && state.clockRunning);
    updateAlarm();
}

void RaceControl::rowSelected(int row) {
    // Raised from inside the table's own changes (clear, resize, load): it must not fail, or a
    // hand-edited tick cell would leave the table half cleared.
    if (quietSelection_)
        return;
    // The buttons are set before the box gets its text, so whatever follows the box already finds
    // them matching the row.
    showRow(row);
    numberBox_.setText(table_.getCell(ProtocolTable::kColNumber, row));
    numberBox_.setTextColor(Colors::Black);
}

// Three cases: a numeric tick without a time offers STOP, an empty tick and time offer START, and
// everything else offers neither. Leaves the number box alone, which is why a gate start can use
// it.
void RaceControl::showRow(int row) {
    // A tick that is not a number (reported when the protocol is loaded) neither starts nor
    // stops.
    const std::string tick = table_.getCell(ProtocolTable::kColTick, row);
    const std::optional<std::int32_t> ticks = tryStrToInt(tick);
    const bool running = ticks && table_.getCell(ProtocolTable::kColTime, row).empty();
    setEnabled(RaceButton::Stop, running);
    if (running) {
        setColor(RaceButton::Stop, Colors::Red);
        startTick_ = *ticks;
    } else {
        setColor(RaceButton::Stop, Colors::ButtonFace);
    }
    // A status without a start ("n. a.") starts no more.
    const bool notStarted = tick.empty() && table_.getCell(ProtocolTable::kColTime, row).empty();
    setButton(RaceButton::Start, notStarted, notStarted ? Colors::Green : Colors::ButtonFace);
    // A finished row shows its run time, because that is what its tick cell holds then; a row
    // without a number there shows 0. For a running row clockTick() supplies the value.
    if (!running)
        emit timeShown(1, ticks ? *ticks : 0);
}

// Display 0 is the race clock, display 1 the selected runner. The second is left alone unless STOP
// is enabled, so a finished time shown by showRow() stays visible.
void RaceControl::clockTick() {
    emit timeShown(0, tickDiff(ticks_.now(), raceStartTick_));
    if (enabled(RaceButton::Stop))
        emit timeShown(1, tickDiff(ticks_.now(), startTick_));
}

// --- Open finish times ("offene Zielzeiten") -------------------------------------------------

int RaceControl::runningRowOf(const std::string& number) const {
    // An empty number matches nobody; otherwise it could hit a running row whose number cell is
    // blank.
    if (number.empty())
        return 0;
    for (int r = 1; r < table_.rowCount(); ++r) {
        if (runningRow(r) && table_.getCell(ProtocolTable::kColNumber, r) == number)
            return r;
    }
    return 0;
}

// The selected runner goes before the earliest starter, the same choice a STOP would meet. Gives 0
// when nobody is on course.
int RaceControl::expectedFinisherRow() const {
    const int selected = table_.currentRow();
    if (selected >= 1 && selected < table_.rowCount() && runningRow(selected))
        return selected;
    return earliestRunningRow();
}

std::string RaceControl::expectedFinisherNumber() const {
    const int r = expectedFinisherRow();
    return r > 0 ? table_.getCell(ProtocolTable::kColNumber, r) : std::string();
}

// Before the first start there is no zero to measure from, so the result is 0 rather than a
// difference to a meaningless tick.
std::int32_t RaceControl::raceClockMsAt(std::int32_t tick) const {
    return raceStarted_ ? tickDiff(tick, raceStartTick_) : 0;
}

std::string RaceControl::raceClockTextAt(std::int32_t tick) const {
    return formatTime(raceClockMsAt(tick), accuracy_);
}

// Keeps a finish tick without deciding whose it is; no row changes until assignOpenFinish(). The
// count in the note already includes this one.
void RaceControl::openFinishAt(std::int32_t tick) {
    openFinishTimes_.add(tick);
    JournalEntry entry = JournalEntry::of(JournalEvent::OpenFinish, tick);
    entry.split = raceClockTextAt(tick);
    entry.note = std::to_string(openFinishTimes_.size()) + " offen";
    emit journalEntry(std::move(entry));
    emit openFinishTimesChanged();
}

// Gives an empty text for Assigned, so a caller can tell success from refusal by the text alone.
std::string RaceControl::assignRefusal(AssignResult result, const std::string& number) {
    switch (result) {
    case AssignResult::Assigned:
        break;
    case AssignResult::NoOpenTime:
        return "Diese Zielzeit ist nicht mehr offen";
    case AssignResult::NotRunning:
        return number.empty() ? std::string("Keine Startnummer eingegeben")
                              : "Nr. " + number + " ist nicht auf der Strecke";
    case AssignResult::StartedLater:
        return "Nr. " + number + " ist erst nach dieser Zielzeit gestartet";
    }
    return {};
}

// All refusals come before the first change, so a refused call leaves the table, the list and the
// journal as they were. The tick is looked up first because it may have been assigned or discarded
// since it was shown.
RaceControl::AssignResult RaceControl::assignOpenFinish(std::int32_t tick,
                                                        const std::string& number) {
    if (std::find(openFinishTimes_.ticks().begin(), openFinishTimes_.ticks().end(), tick) ==
        openFinishTimes_.ticks().end())
        return AssignResult::NoOpenTime;
    const int r = runningRowOf(number);
    if (r == 0)
        return AssignResult::NotRunning;
    const std::int32_t startTick = strToInt(table_.getCell(ProtocolTable::kColTick, r));
    // An open tick of 80000 and a start at 20000 give 60000 ms. A start at 90000 gives -10000 and
    // is refused; a difference of 0 is accepted.
    const std::int32_t ms = tickDiff(tick, startTick);
    if (ms < 0)
        return AssignResult::StartedLater;

    // Another runner the operator has selected keeps the selection; found again after the sort
    // by his number and start tick.
    const int selected = table_.currentRow();
    std::optional<std::pair<std::string, std::string>> keep;
    if (selected != r && selected >= 1 && selected < table_.rowCount() && runningRow(selected))
        keep.emplace(table_.getCell(ProtocolTable::kColNumber, selected),
                     table_.getCell(ProtocolTable::kColTick, selected));

    openFinishTimes_.remove(tick);
    table_.setCell(ProtocolTable::kColTime, r, formatTime(ms, accuracy_));
    TickColumn::setFinishMs(table_, r, ms);
    // The last two values mark the finish as coming from the open list and keep its tick, which
    // takeBackFinish() needs to reopen it.
    finishes_.push_back({number, tick, ms, true, tick});
    JournalEntry entry = JournalEntry::of(JournalEvent::OpenFinishAssigned, tick);
    entry.row = r;
    entry.number = number;
    entry.time = table_.getCell(ProtocolTable::kColTime, r);
    entry.ms = ms;
    entry.split = raceClockTextAt(tick);
    entry.note = "offene Zielzeit an Nr. " + number + " (vorher auf der Strecke seit Tick " +
                 std::to_string(startTick) + "); " + std::to_string(openFinishTimes_.size()) +
                 " offen";
    emit journalEntry(std::move(entry));
    rankResults(table_, nullptr);
    int kept = 0;
    if (keep) {
        // Compares the tick text as well as the number, since a number alone could lead to another
        // row. If the row is not found, the choice falls to selectNextFinisher().
        for (int row = 1; row < table_.rowCount() && kept == 0; ++row)
            if (runningRow(row) && table_.getCell(ProtocolTable::kColNumber, row) == keep->first &&
                table_.getCell(ProtocolTable::kColTick, row) == keep->second)
                kept = row;
    }
    if (kept > 0) {
        rowSelected(kept);
        table_.setSelection(kept);
    } else {
        selectNextFinisher();
    }
    emit openFinishTimesChanged();
    emit exportStateChanged();
    return AssignResult::Assigned;
}

// Gives false and journals nothing when the tick is no longer open. The entry is stamped with the
// moment of discarding, while its split shows the race clock at the discarded tick.
bool RaceControl::discardOpenFinish(std::int32_t tick) {
    if (!openFinishTimes_.remove(tick))
        return false;
    JournalEntry entry = JournalEntry::of(JournalEvent::OpenFinishDiscarded, ticks_.now());
    entry.split = raceClockTextAt(tick);
    entry.note = "Fehlauslösung bei Tick " + std::to_string(tick) + " verworfen; " +
                 std::to_string(openFinishTimes_.size()) + " offen";
    emit journalEntry(std::move(entry));
    emit openFinishTimesChanged();
    return true;
}

// Goes in by tick rather than at the end, so an older time regains its place among newer ones. The
// journal entry is written by takeBackFinish().
void RaceControl::reopenFinish(std::int32_t tick) {
    openFinishTimes_.insertByTick(tick);
    emit openFinishTimesChanged();
}

// Replaces the whole list without a journal entry, since no new finish has happened.
void RaceControl::restoreOpenFinishTimes(const OpenFinishTimes& kept) {
    if (openFinishTimes_ == kept)
        return;
    openFinishTimes_ = kept;
    emit openFinishTimesChanged();
}
