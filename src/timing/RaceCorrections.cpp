// Corrections on a competitor: swapping two finish times, a hand time, a withdrawn start and the
// statuses. Part of RaceControl; the commands are declared in its block "Corrections".

#include "base/RaceTimerError.h"
#include "base/StrictInt.h"
#include "display/TimeText.h"
#include "timing/CompetitorStatus.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/Ranking.h"
#include "timing/TickColumn.h"
#include "timing/TickCounter.h"

#include <algorithm>

namespace {
// The sum is formed in unsigned arithmetic because signed overflow is undefined in C++. For
// example, tick 2147483647 plus 1000 ms gives -2147482649, which is the reading the wrapped
// counter shows at that moment.
std::int32_t tickAdd(std::int32_t tick, std::int32_t ms) {
    // The counter wraps; so does the finish tick of a start near the wrap.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) +
                                     static_cast<std::uint32_t>(ms));
}

std::string numbered(const std::string& number) {
    return "Nr. " + number;
}

// The row's state as the journal's old and new values read it.
std::string stateText(const ProtocolContent& table, int row) {
    const std::string& time = table.getCell(ProtocolContent::kColTime, row);
    const std::string& tick = table.getCell(ProtocolContent::kColTick, row);
    if (statusOfTime(time))
        return time;
    if (!time.empty()) {
        const std::optional<std::int32_t> ms = TickColumn::finishMs(table, row);
        return ms ? time + " (" + std::to_string(*ms) + " ms)" : time;
    }
    if (const std::optional<std::int32_t> start = TickColumn::startTick(table, row))
        return "läuft seit Tick " + std::to_string(*start);
    // A tick cell that is filled but holds no readable start is quoted as it stands, so the
    // journal still shows what was there.
    return tick.empty() ? "nicht gestartet" : "Tick '" + tick + "'";
}
} // namespace

bool RaceControl::CorrectionChoices::any() const {
    return swapTimes || handTime || withdrawStart || clearStatus ||
           std::find(status.begin(), status.end(), true) != status.end();
}

// The commands below use these flags as their own precondition, so what is offered and what is
// accepted cannot drift apart. Row 0 is the header and yields nothing. A competitor with a status
// counts as neither running nor finished, which leaves him only the other statuses and
// clearStatus.
RaceControl::CorrectionChoices RaceControl::correctionsFor(int row) const {
    CorrectionChoices choices;
    if (row < 1 || row >= table_.rowCount() ||
        table_.getCell(ProtocolTable::kColNumber, row).empty())
        return choices;
    const std::optional<CompetitorStatus> status = statusOf(table_, row);
    const bool running = runningRow(row);
    const bool finished = !status && TickColumn::finishMs(table_, row).has_value();
    choices.swapTimes = finished;
    choices.handTime = running || finished;
    choices.withdrawStart = running;
    // An empty optional differs from each value, so without a status all three are offered. With
    // the status of value 1 the result is true, false, true. The index is the enum's numeric
    // value, and setStatus indexes the array the same way.
    for (std::size_t i = 0; i < choices.status.size(); ++i)
        choices.status[i] = status != static_cast<CompetitorStatus>(i);
    choices.clearStatus = status.has_value();
    return choices;
}

// Returns a row of 1 or more or throws, so callers need no check of their own. An empty number is
// refused without a search, because rows without a number can exist. The row holds only until the
// protocol is ranked.
int RaceControl::correctionRow(const std::string& number) const {
    const int r = number.empty() ? -1 : table_.findRow(ProtocolTable::kColNumber, number);
    if (r <= 0)
        throw RaceTimerError(numbered(number) + " steht nicht im Protokoll");
    return r;
}

// Searches from the newest entry back and returns a copy, so the caller's value stays as it was
// when the entry in finishes_ is overwritten. It is empty for a finish that came with a loaded
// protocol.
std::optional<RaceControl::Finish> RaceControl::knownFinish(int row) const {
    for (auto it = finishes_.rbegin(); it != finishes_.rend(); ++it)
        if (rowOf(*it) == row)
            return *it;
    return std::nullopt;
}

// Reads the cells as they are now, so it has to be called after the new values are written and
// before correctionDone, whose ranking can move the row. The entry's tick is the moment of the
// correction, not of the finish.
void RaceControl::journalCorrection(int row, const std::string& note) {
    JournalEntry entry = JournalEntry::of(JournalEvent::Correction, ticks_.now());
    entry.row = row;
    entry.number = table_.getCell(ProtocolTable::kColNumber, row);
    entry.time = table_.getCell(ProtocolTable::kColTime, row);
    entry.ms = TickColumn::finishMs(table_, row);
    entry.split = table_.getCell(ProtocolTable::kColSplit, row);
    entry.note = note;
    emit journalEntry(std::move(entry));
}

// Ranking comes first because the selection is made among the ranked rows, and row numbers taken
// before this call may be stale afterwards. showRow is called explicitly because a correction can
// change the state of a row that stays selected. The alarm is set anew since the next waiting
// competitor may be another one now.
void RaceControl::correctionDone() {
    rankResults(table_, nullptr);
    selectNextFinisher();
    showRow(table_.currentRow());
    updateAlarm();
    emit exportStateChanged();
}

// Every refusal is thrown before the first write, so a failed swap leaves protocol, finishes and
// journal untouched.
void RaceControl::swapFinishTimes(const std::string& number, const std::string& otherNumber) {
    const int ra = correctionRow(number);
    if (!correctionsFor(ra).swapTimes)
        throw RaceTimerError(numbered(number) + " hat keine Zielzeit; nichts getauscht");
    const int rb = correctionRow(otherNumber);
    if (ra == rb)
        throw RaceTimerError("Eine Zeit lässt sich nur mit einem anderen Teilnehmer tauschen");
    if (!correctionsFor(rb).swapTimes)
        throw RaceTimerError(numbered(otherNumber) + " hat keine Zielzeit; nichts getauscht");

    const std::int32_t msA = *TickColumn::finishMs(table_, ra);
    const std::int32_t msB = *TickColumn::finishMs(table_, rb);
    const std::optional<Finish> knownA = knownFinish(ra);
    const std::optional<Finish> knownB = knownFinish(rb);
    std::int32_t newA = 0;
    std::int32_t newB = 0;
    if (knownA && knownB) {
        // This session's ticks: to the millisecond.
        newA = tickDiff(knownB->stopTick, tickDiff(knownA->stopTick, msA));
        // With A from 1000 to 61000 (60000 ms) and B from 11000 to 66000 (55000 ms), A gets 66000
        // - 1000 = 65000 and B gets 61000 - 11000 = 50000.
        newB = tickDiff(knownA->stopTick, tickDiff(knownB->stopTick, msB));
    } else {
        // A loaded or restored protocol: each start as its split shows it.
        const std::optional<std::int32_t> splitA =
            parseTimeText(table_.getCell(ProtocolTable::kColSplit, ra));
        const std::optional<std::int32_t> splitB =
            parseTimeText(table_.getCell(ProtocolTable::kColSplit, rb));
        if (!splitA || !splitB)
            throw RaceTimerError("Die Startzeit von " + numbered(splitA ? otherNumber : number) +
                                 " ist nicht bekannt; nichts getauscht");
        // The split stands in for the start tick, so split plus time is the finish on the race
        // clock. Splits 0 and 10000 with times 60000 and 55000 give 65000 and 50000. The result is
        // only as fine as the splits are written. One known finish is not enough for the tick
        // branch, so that case is computed here too.
        newA = *splitB + msB - *splitA;
        newB = *splitA + msA - *splitB;
    }
    // If B finished at 30000 and A started at 40000, A's new time would be -10000. A time of
    // exactly 0 is refused as well.
    if (newA <= 0 || newB <= 0)
        throw RaceTimerError("Nach dem Tausch wäre " + numbered(newA <= 0 ? number : otherNumber) +
                             " vor seinem Start im Ziel; nichts getauscht");

    const std::string oldA = stateText(table_, ra);
    const std::string oldB = stateText(table_, rb);
    // A hand time's mark goes with its finish.
    const bool handA = isHandTime(table_.getCell(ProtocolTable::kColTime, ra));
    const bool handB = isHandTime(table_.getCell(ProtocolTable::kColTime, rb));
    // The finish at A's tick is B's now, and the other way round, also where only one of them
    // is this session's; F8 takes back the finish of the latest tick, whoever has it, and one
    // that was an open finish time opens again.
    const auto ia =
        knownA ? std::find(finishes_.begin(), finishes_.end(), *knownA) : finishes_.end();
    // Both entries are located before either is changed, since the search compares whole entries
    // and an overwritten one would no longer match.
    const auto ib =
        knownB ? std::find(finishes_.begin(), finishes_.end(), *knownB) : finishes_.end();
    // The entry keeps its tick and changes its owner and time: in the example above, A's entry at
    // 61000 with 60000 ms becomes B's at 61000 with 50000 ms.
    if (ia != finishes_.end())
        *ia = Finish{otherNumber, knownA->stopTick, newB, knownA->fromOpenTime, knownA->openTick};
    if (ib != finishes_.end())
        *ib = Finish{number, knownB->stopTick, newA, knownB->fromOpenTime, knownB->openTick};
    // The cell's text is limited to the set accuracy, while setFinishMs is given the full
    // milliseconds.
    const auto write = [this](int r, std::int32_t ms, bool hand) {
        table_.setCell(ProtocolTable::kColTime, r,
                       formatTime(ms, accuracy_) + (hand ? std::string(kHandTimeMark) : ""));
        TickColumn::setFinishMs(table_, r, ms);
    };
    write(ra, newA, handB);
    write(rb, newB, handA);
    journalCorrection(ra, "Zeit getauscht mit " + numbered(otherNumber) + ": alt " + oldA +
                              ", neu " + stateText(table_, ra));
    journalCorrection(rb, "Zeit getauscht mit " + numbered(number) + ": alt " + oldB + ", neu " +
                              stateText(table_, rb));
    correctionDone();
}

void RaceControl::setHandTime(const std::string& number, const std::string& timeText) {
    const int r = correctionRow(number);
    if (!correctionsFor(r).handTime)
        throw RaceTimerError(numbered(number) + " ist weder auf der Strecke noch im Ziel");
    // The mark is stripped first, so a hand time copied from the protocol with its mark can be
    // entered again.
    const std::optional<std::int32_t> ms = parseTimeText(withoutHandMark(timeText));
    if (!ms || *ms <= 0)
        throw RaceTimerError("'" + timeText +
                             "' ist keine Zeit im Format des Protokolls (z. B. 1.02,37)");

    const std::string old = stateText(table_, r);
    // A runner gets a new finish entry: start 5000 and hand time 62370 give the finish tick 67370.
    // This has to happen before setFinishMs below, while the row still yields its start. A
    // finisher who is not in finishes_ takes neither branch; only his cells change.
    if (const std::optional<std::int32_t> start = TickColumn::startTick(table_, r)) {
        // His finish, as if STOP had come at start + hand time: F8 takes it back.
        finishes_.push_back({number, tickAdd(*start, *ms), *ms});
    } else if (const std::optional<Finish> known = knownFinish(r)) {
        // The original start is recovered from the old finish: tick 70000 with 60000 ms means
        // start 10000, so a hand time of 58500 moves the finish to 68500.
        const std::int32_t startTick = tickDiff(known->stopTick, known->ms);
        // A beam break the finish was given from stays his: F8 makes it open again.
        *std::find(finishes_.begin(), finishes_.end(), *known) =
            Finish{number, tickAdd(startTick, *ms), *ms, known->fromOpenTime, known->openTick};
    }
    table_.setCell(ProtocolTable::kColTime, r,
                   formatTime(*ms, accuracy_) + std::string(kHandTimeMark));
    TickColumn::setFinishMs(table_, r, *ms);
    journalCorrection(r, "Handzeit: alt " + old + ", neu " + stateText(table_, r));
    correctionDone();
}

void RaceControl::withdrawStart(const std::string& number) {
    const int r = correctionRow(number);
    if (!correctionsFor(r).withdrawStart)
        throw RaceTimerError(numbered(number) + " ist nicht auf der Strecke");
    // Tick and split are noted before they are cleared, as the journal is where the old start
    // remains readable.
    const std::string old =
        stateText(table_, r) + " (Split " + table_.getCell(ProtocolTable::kColSplit, r) + ")";
    table_.setCell(ProtocolTable::kColPlace, r, "-");
    table_.setCell(ProtocolTable::kColSplit, r, "");
    // Without a start tick the row no longer counts as running. The time cell needs no clearing,
    // because a running row has none.
    table_.setCell(ProtocolTable::kColTick, r, "");
    journalCorrection(r, "Start zurückgenommen: alt " + old + ", neu " + stateText(table_, r));
    // A plan or a window does not start him again by itself: his next start is the operator's.
    if (std::find(heldBack_.begin(), heldBack_.end(), number) == heldBack_.end())
        heldBack_.push_back(number);
    emit scheduleChanged();
    correctionDone();
}

// Applies from any state, including another status; only the status he already has is refused.
void RaceControl::setStatus(const std::string& number, CompetitorStatus status) {
    const int r = correctionRow(number);
    if (!correctionsFor(r).status[static_cast<std::size_t>(status)])
        throw RaceTimerError(numbered(number) + " ist schon '" + statusText(status) + "'");

    const std::string old = stateText(table_, r);
    // If a runner from tick 5000 gets one status and then another, the second leaves the tick cell
    // alone, so clearStatus still returns him to the course from 5000.
    if (!statusOf(table_, r)) {
        // What he was is kept in the tick cell; a former status keeps what it kept.
        KeptState::Kept kept;
        const std::string& time = table_.getCell(ProtocolTable::kColTime, r);
        if (const std::optional<std::int32_t> start = TickColumn::startTick(table_, r)) {
            kept = {KeptState::kRunning, *start};
        } else if (!time.empty()) {
            // The stored milliseconds are preferred, and the displayed time is the fallback where
            // there are none.
            const std::optional<std::int32_t> ms = TickColumn::finishMs(table_, r);
            const std::optional<std::int32_t> shown = parseTimeText(withoutHandMark(time));
            if (ms || shown)
                kept = {isHandTime(time) ? KeptState::kHandFinished : KeptState::kFinished,
                        ms ? *ms : *shown};
        }
        table_.setCell(ProtocolTable::kColTick, r, KeptState::encode(kept));
    }
    // The time cell is overwritten only now because the block above derives the former state from
    // it.
    table_.setCell(ProtocolTable::kColTime, r, statusText(status));
    table_.setCell(ProtocolTable::kColPlace, r, "-");
    journalCorrection(r, std::string(statusName(status)) + ": alt " + old + ", neu " +
                             stateText(table_, r));
    correctionDone();
}

void RaceControl::clearStatus(const std::string& number) {
    const int r = correctionRow(number);
    if (!correctionsFor(r).clearStatus)
        throw RaceTimerError(numbered(number) + " hat keinen Status");
    // Decoded before anything is written, so an unreadable state leaves the row with its status.
    const std::optional<KeptState::Kept> kept =
        KeptState::decode(table_.getCell(ProtocolTable::kColTick, r));
    if (!kept)
        throw RaceTimerError("Der frühere Stand von " + numbered(number) +
                             " ist nicht lesbar; der Status bleibt");

    const std::string old = stateText(table_, r);
    table_.setCell(ProtocolTable::kColPlace, r, "-");
    switch (kept->kind) {
    case KeptState::kRunning:
        table_.setCell(ProtocolTable::kColTime, r, "");
        TickColumn::setStartTick(table_, r, kept->value);
        break;
    case KeptState::kFinished:
    case KeptState::kHandFinished:
        // The time is formatted with the accuracy set now, so its decimals can differ from those
        // shown before the status.
        table_.setCell(ProtocolTable::kColTime, r,
                       formatTime(kept->value, accuracy_) + (kept->kind == KeptState::kHandFinished
                                                                 ? std::string(kHandTimeMark)
                                                                 : ""));
        TickColumn::setFinishMs(table_, r, kept->value);
        break;
    // Any other kind means he had not started, so both cells end up empty.
    default:
        table_.setCell(ProtocolTable::kColTime, r, "");
        table_.setCell(ProtocolTable::kColTick, r, "");
        break;
    }
    journalCorrection(r, "Status aufgehoben: alt " + old + ", neu " + stateText(table_, r));
    if (kept->kind == KeptState::kRunning) {
        // Back among those running where his start puts him; the clocks run for him.
        rankResults(table_, nullptr);
        // The ranking may have moved him, so r can no longer be used and his row is looked up
        // again by number. The loop ends after placeAmongRunning because that call moves rows too.
        for (int row = 1; row < table_.rowCount(); ++row)
            if (table_.getCell(ProtocolTable::kColNumber, row) == number && runningRow(row)) {
                placeAmongRunning(row, kept->value);
                break;
            }
        if (raceStarted_)
            setClock(true);
    }
    correctionDone();
}
