// Race control's start schedule: the planned starts, the starts by plan, the departures at the
// start gate, the start windows with their open start times and missed windows.

#include "base/WallClock.h"
#include "display/TimeText.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/TickAlarm.h"
#include "timing/TickCounter.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace {
// The sign is written apart from the magnitude, and zero counts as plus: -1500 is "-" and the text
// for 1500, 0 is "+" and the text for 0.
std::string signedSeconds(std::int32_t ms, int accuracy) {
    return (ms < 0 ? "-" : "+") + formatTime(std::abs(ms), accuracy) + " s";
}
} // namespace

// Without a wall clock there is no mapping from time of day to ticks and so no plan. A null clock
// therefore clears both, unless a started race or a restored mapping holds them.
void RaceControl::setWallClock(const WallClock* clock) {
    wallClock_ = clock;
    replan();
}

void RaceControl::setAlarm(TickAlarm* alarm) {
    alarm_ = alarm;
    if (alarm_) {
        // The handler is in place before the alarm is set, so a start that is already due finds
        // it. It captures this object, which must outlive its use by the alarm.
        alarm_->setHandler([this] { scheduleDue(); });
        updateAlarm();
    }
}

void RaceControl::setScheduleSettings(const ScheduleSettings& settings) {
    // Equal settings must stop here: before the race a replan takes a new clock mapping, which
    // could move the planned ticks for nothing.
    if (settings == scheduleSettings_)
        return;
    scheduleSettings_ = settings;
    replan();
    // The mode and the windows matter to those who show the schedule, even with the same plan.
    emit scheduleChanged();
}

void RaceControl::setStartOrder(std::vector<std::string> entries) {
    startOrder_ = std::move(entries);
    replan();
}

void RaceControl::setStartList(std::vector<std::string> entries, ParticipantList participants) {
    startOrder_ = std::move(entries);
    if (!(participants == participants_)) {
        participants_ = std::move(participants);
        // Sent before the replan, so a listener sees the new participants beside the old plan;
        // scheduleChanged follows if the plan differs.
        emit participantsChanged();
    }
    replan();
}

// Derives the plan afresh from start order, participants, settings and clock mapping, and reports
// it if it differs from the last one. Whatever changes one of these inputs has to end here.
void RaceControl::replan() {
    // A plan needs a start order and a time to count from: a first start (negative means none) or
    // at least one rider with a planned start of his own.
    const bool anyPlan =
        !startOrder_.empty() &&
        (scheduleSettings_.firstStart >= 0 ||
         std::any_of(participants_.riders().begin(), participants_.riders().end(),
                     [](const Participant& p) { return !p.plannedStart.empty(); }));
    // The mapping is read before the race; once it has started (or a kept one is back), it
    // stays.
    if (!(raceStarted_ || scheduleClockKept_) || !scheduleClock_) {
        if (wallClock_ && anyPlan) {
            const QDateTime now = wallClock_->now();
            // Wall time and tick are read back to back, as the pair stands for one moment; a delay
            // between them would shift the planned ticks.
            scheduleClock_ = ScheduleClock{now.date(), now.toMSecsSinceEpoch(), ticks_.now()};
        } else {
            scheduleClock_.reset();
        }
    }
    std::vector<PlannedStart> planned;
    if (scheduleClock_ && anyPlan)
        planned = planStarts(startOrder_, participants_, scheduleSettings_, *scheduleClock_);
    // Before the race a new mapping can move the ticks by a little, so the same start order may
    // still count as a changed plan.
    if (planned != plannedStarts_) {
        plannedStarts_ = std::move(planned);
        // A plan that has become empty is announced but not journaled; front() needs at least one
        // start.
        if (!plannedStarts_.empty()) {
            JournalEntry entry = JournalEntry::of(JournalEvent::ScheduleArmed, ticks_.now());
            entry.note = std::to_string(plannedStarts_.size()) + " geplante Starts, erster " +
                         formatTimeOfDay(plannedStarts_.front().timeOfDayMs) + " bei Tick " +
                         std::to_string(plannedStarts_.front().tick) + "; Uhr " +
                         QDateTime::fromMSecsSinceEpoch(scheduleClock_->wallMs)
                             .toString(QStringLiteral("HH:mm:ss,zzz"))
                             .toStdString() +
                         " = Tick " + std::to_string(scheduleClock_->tick);
            emit journalEntry(std::move(entry));
        }
        emit scheduleChanged();
    }
    // Outside the comparison, because a new mode or window length moves the next due tick even
    // when the plan is the same.
    updateAlarm();
}

// The pointer leads into plannedStarts_ and holds until a replan replaces the plan. Null means the
// number has no planned start.
const PlannedStart* RaceControl::plannedStartOf(const std::string& number) const {
    const auto it = std::find_if(plannedStarts_.begin(), plannedStarts_.end(),
                                 [&](const PlannedStart& p) { return p.number == number; });
    return it == plannedStarts_.end() ? nullptr : &*it;
}

// Waiting means a number with neither tick nor time. A status stands in the time column, so it
// ends the waiting too. Row 0 and rows out of range give false, so callers need not check.
bool RaceControl::waitingRow(int row) const {
    return row >= 1 && row < table_.rowCount() &&
           !table_.getCell(ProtocolTable::kColNumber, row).empty() &&
           table_.getCell(ProtocolTable::kColTick, row).empty() &&
           table_.getCell(ProtocolTable::kColTime, row).empty();
}

// Row 0 is never a competitor, so 0 can mean "not found". A row that has already started is passed
// over: with the same number in row 2 (started) and row 5 (waiting), the result is 5.
int RaceControl::waitingRowOf(const std::string& number) const {
    for (int r = 1; r < table_.rowCount(); ++r)
        if (table_.getCell(ProtocolTable::kColNumber, r) == number && waitingRow(r))
            return r;
    return 0;
}

// Gives up to count starts in plan order whose riders still wait in the table; empty once the race
// has ended.
std::vector<PlannedStart> RaceControl::upcomingStarts(std::size_t count) const {
    std::vector<PlannedStart> upcoming;
    if (ended())
        return upcoming;
    if (plannedStarts_.empty() || count == 0)
        return upcoming;
    // Who waits, in one pass over the rows: a long list stays quick after every command.
    std::unordered_set<std::string> waiting;
    for (int r = 1; r < table_.rowCount(); ++r)
        if (waitingRow(r))
            waiting.insert(table_.getCell(ProtocolTable::kColNumber, r));
    const auto listed = [](const std::vector<std::string>& numbers, const std::string& number) {
        return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
    };
    for (const PlannedStart& p : plannedStarts_) {
        if (upcoming.size() >= count)
            break;
        // Missed, held back and dismissed riders may still have a waiting row, so the row alone
        // would keep offering them.
        if (waiting.count(p.number) != 0 && !listed(missedStarts_, p.number) &&
            !listed(heldBack_, p.number) && !listed(dismissedStarts_, p.number))
            upcoming.push_back(p);
    }
    return upcoming;
}

// Finds the next start race control must act on by itself, with the tick to act at: the planned
// tick in Planned mode, the end of the window in Window mode. It takes the first that qualifies in
// plan order.
std::optional<std::pair<PlannedStart, std::int32_t>> RaceControl::nextDuty() const {
    if (ended() || scheduleSettings_.mode == StartMode::Free || !scheduleClock_)
        return std::nullopt;
    const std::int32_t after =
        scheduleSettings_.mode == StartMode::Window ? scheduleSettings_.windowAfter * 1000 : 0;
    for (const PlannedStart& p : upcomingStarts(plannedStarts_.size())) {
        // The window has passed once the tick after its last one has come.
        const std::int32_t due = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(p.tick) +
            static_cast<std::uint32_t>(scheduleSettings_.mode == StartMode::Window ? after + 1
                                                                                   : 0));
        // Starts that were due before the mapping was taken are left alone: arming a schedule late
        // neither starts those riders nor reports them as missed.
        if (tickDiff(due, scheduleClock_->tick) >= 0)
            return std::make_pair(p, due);
    }
    return std::nullopt;
}

std::optional<RaceControl::NextStart> RaceControl::nextStartAt(std::int32_t tick) const {
    const std::vector<PlannedStart> next = upcomingStarts(1);
    if (next.empty())
        return std::nullopt;
    // Positive while the start lies ahead, negative once its tick has passed and the rider still
    // waits.
    return NextStart{next.front(), tickDiff(next.front().tick, tick)};
}

std::string RaceControl::nextStartText(const PlannedStart& planned) const {
    std::string text = "Nächster Start: Nr. " + planned.number;
    if (const Participant* rider = participants_.find(planned.number);
        rider != nullptr && !rider->name.empty())
        text += " " + rider->name;
    return text + " " + formatTimeOfDay(planned.timeOfDayMs);
}

// Uses the same duty that scheduleDue carries out, so the alarm and the work cannot disagree about
// the tick.
std::optional<std::int32_t> RaceControl::nextScheduleTick() const {
    if (const auto duty = nextDuty())
        return duty->second;
    return std::nullopt;
}

void RaceControl::updateAlarm() {
    if (alarm_)
        alarm_->wakeAt(nextScheduleTick());
}

void RaceControl::scheduleDue() {
    // Read once for the whole loop. A start that falls due while the loop runs is left to the
    // alarm set at the end.
    const std::int32_t now = ticks_.now();
    bool changed = false;
    // One at a time: each START ranks and selects, and a competitor may have gone meanwhile.
    for (;;) {
        const auto duty = nextDuty();
        // A wake before the due tick does no work; the alarm is simply set again below.
        if (!duty || tickDiff(now, duty->second) < 0)
            break;
        const PlannedStart next = duty->first;
        const int row = waitingRowOf(next.number);
        if (scheduleSettings_.mode == StartMode::Planned) {
            // The start gets its planned tick, not the present one: planned for 60000 and handled
            // at 60012, it still counts from 60000.
            startRow(row, next.tick, StartedBy::Plan);
        } else {
            // This entry takes the rider out of upcomingStarts; without it the next pass would
            // find the same duty again and the loop would not end.
            missedStarts_.push_back(next.number);
            journalSchedule(
                JournalEvent::MissedStart, now, next.number,
                "Startfenster bis " +
                    formatTimeOfDay(next.timeOfDayMs + scheduleSettings_.windowAfter * 1000) +
                    " ohne Start: Nicht angetreten?");
            changed = true;
        }
    }
    if (changed)
        emit scheduleChanged();
    updateAlarm();
}

// Matches an edge at the gate with the nearest planned start within reach, before or after it,
// whose rider has no departure yet. A second edge therefore never gives the same number another
// departure.
const PlannedStart* RaceControl::departingAt(std::int32_t tick) const {
    if (ended())
        return nullptr;
    const PlannedStart* nearest = nullptr;
    for (const PlannedStart& p : plannedStarts_) {
        // The distance first: only the few planned near the edge are looked up among the
        // departures, so that an edge costs one pass over the plan.
        const std::int32_t distance = std::abs(tickDiff(tick, p.tick));
        if (distance > kDepartureReachMs || departureOf(p.number))
            continue;
        // Strictly smaller, so of two equally near starts the one earlier in the plan is kept.
        if (!nearest || distance < std::abs(tickDiff(tick, nearest->tick)))
            nearest = &p;
    }
    return nearest;
}

// Tells what departureAt would make of this edge without recording it. Both go through departingAt
// and Departure::early(), so forecast and record agree as long as nothing changes in between.
EdgeFate RaceControl::departureFateAt(std::int32_t tick) const {
    const PlannedStart* planned = departingAt(tick);
    if (!planned)
        return EdgeFate::NoCommand;
    return Departure{planned->number, tick, tickDiff(tick, planned->tick)}.early()
               ? EdgeFate::EarlyStart
               : EdgeFate::Departure;
}

void RaceControl::departureAt(std::int32_t tick) {
    const PlannedStart* planned = departingAt(tick);
    if (!planned)
        return;
    // The offset is edge minus plan: planned at 60000 with an edge at 61500 gives +1500, an edge
    // at 59000 gives -1000.
    const Departure departure{planned->number, tick, tickDiff(tick, planned->tick)};
    // Recorded before the signals go out, so that a listener finds the departure through
    // departureOf.
    departures_.push_back(departure);
    std::string note = "geplant " + formatTimeOfDay(planned->timeOfDayMs) + ", Abfahrt " +
                       signedSeconds(departure.offsetMs, accuracy_);
    if (departure.early())
        note = "Frühstart: " + note;
    journalSchedule(JournalEvent::Departure, tick, departure.number, std::move(note));
    emit scheduleChanged();
}

// The pointer leads into departures_ and may dangle once another departure is added.
const Departure* RaceControl::departureOf(const std::string& number) const {
    const auto it = std::find_if(departures_.begin(), departures_.end(),
                                 [&](const Departure& d) { return d.number == number; });
    return it == departures_.end() ? nullptr : &*it;
}

std::string RaceControl::departureText(const std::string& number) const {
    const Departure* departure = departureOf(number);
    if (departure == nullptr)
        return {};
    // The typographic minus, as a printed time difference has it.
    const std::string sign = departure->offsetMs < 0 ? "−" : "+";
    return std::string(departure->early() ? "Frühstart " : "Abfahrt ") + sign +
           formatTime(std::abs(departure->offsetMs), accuracy_) + " s";
}

// Finds the waiting row whose start window holds the tick, or 0. It goes over the whole plan, not
// upcomingStarts, so a rider already missed, dismissed or held back still gets a start that lies
// in his window.
int RaceControl::windowStartRowAt(std::int32_t tick) const {
    if (ended())
        return 0;
    const std::int32_t before = scheduleSettings_.windowBefore * 1000;
    const std::int32_t after = scheduleSettings_.windowAfter * 1000;
    int row = 0;
    std::int32_t distance = 0;
    for (const PlannedStart& p : plannedStarts_) {
        const std::int32_t offset = tickDiff(tick, p.tick);
        // Both ends belong to the window: with 5 s before and 10 s after, offsets from -5000 to
        // 10000 count. The missed start falls due at 10001, so the two do not overlap.
        if (offset < -before || offset > after)
            continue;
        const int r = waitingRowOf(p.number);
        if (r == 0)
            continue;
        // Windows can overlap; the start nearest to its planned tick wins, and a tie keeps the
        // earlier one in the plan.
        if (row == 0 || std::abs(offset) < distance) {
            row = r;
            distance = std::abs(offset);
        }
    }
    return row;
}

// Keeps a start that fits no window until assignOpenStart gives it to a number or discardOpenStart
// drops it. The count in the note already includes it.
void RaceControl::openStartAt(std::int32_t tick) {
    openStartTimes_.add(tick);
    journalSchedule(JournalEvent::OpenStart, tick, "",
                    "in keinem Startfenster; " + std::to_string(openStartTimes_.size()) + " offen");
    emit scheduleChanged();
}

std::string RaceControl::startAssignRefusal(StartAssignResult result, const std::string& number) {
    switch (result) {
    case StartAssignResult::Assigned:
        break;
    case StartAssignResult::NoOpenTime:
        return "Diese Startzeit ist nicht mehr offen";
    case StartAssignResult::NotWaiting:
        return number.empty() ? std::string("Keine Startnummer eingegeben")
                              : "Nr. " + number + " wartet nicht auf den Start";
    }
    return {};
}

RaceControl::StartAssignResult RaceControl::assignOpenStart(std::int32_t tick,
                                                            const std::string& number) {
    // Both checks come before the first change, so a refusal leaves the open time and the table as
    // they were.
    const auto& open = openStartTimes_.ticks();
    if (std::find(open.begin(), open.end(), tick) == open.end())
        return StartAssignResult::NoOpenTime;
    const int row = waitingRowOf(number);
    if (row == 0)
        return StartAssignResult::NotWaiting;
    openStartTimes_.remove(tick);
    journalSchedule(JournalEvent::OpenStartAssigned, tick, number,
                    "offene Startzeit an Nr. " + number + "; " +
                        std::to_string(openStartTimes_.size()) + " offen");
    // The rider starts at the tick of the gate, however much later the operator assigns it.
    startRow(row, tick, StartedBy::Gate);
    emit scheduleChanged();
    return StartAssignResult::Assigned;
}

bool RaceControl::discardOpenStart(std::int32_t tick) {
    if (!openStartTimes_.remove(tick))
        return false;
    // The entry is filed at the present tick, but its clock text is that of the discarded time,
    // passed as the last argument.
    journalSchedule(JournalEvent::OpenStartDiscarded, ticks_.now(), "",
                    "Fehlauslösung bei Tick " + std::to_string(tick) + " verworfen; " +
                        std::to_string(openStartTimes_.size()) + " offen",
                    tick);
    emit scheduleChanged();
    return true;
}

std::string RaceControl::expectedOpenStarterNumber() const {
    // A rider whose window passed is the likeliest: proposed as missed, or dismissed by the
    // operator who knows him still to come.
    for (const auto* late : {&missedStarts_, &dismissedStarts_})
        for (const std::string& number : *late)
            if (waitingRowOf(number) != 0)
                return number;
    // With no late rider waiting, the next one in the plan is proposed; an empty text means there
    // is nobody to propose.
    const std::vector<PlannedStart> next = upcomingStarts(1);
    return next.empty() ? std::string() : next.front().number;
}

void RaceControl::confirmNotStarted(const std::string& number) {
    const auto it = std::find(missedStarts_.begin(), missedStarts_.end(), number);
    if (it == missedStarts_.end())
        return;
    // Taken off the list before the status is set, so whatever reacts to the status no longer
    // finds him proposed.
    missedStarts_.erase(it);
    // The status is a correction like any other (journaled there); one that no longer applies
    // (he was started meanwhile) leaves him as he is.
    if (waitingRowOf(number) != 0)
        setStatus(number, CompetitorStatus::DidNotStart);
    emit scheduleChanged();
    updateAlarm();
}

void RaceControl::dismissMissedStart(const std::string& number) {
    const auto it = std::find(missedStarts_.begin(), missedStarts_.end(), number);
    if (it == missedStarts_.end())
        return;
    missedStarts_.erase(it);
    // Not proposed again at once: his window has passed and stays so.
    dismissedStarts_.push_back(number);
    journalSchedule(JournalEvent::MissedStartDismissed, ticks_.now(), number,
                    "Nicht angetreten nicht bestätigt");
    emit scheduleChanged();
    updateAlarm();
}

void RaceControl::journalSchedule(JournalEvent event, std::int32_t tick, const std::string& number,
                                  std::string note, std::optional<std::int32_t> clockAt) {
    JournalEntry entry = JournalEntry::of(event, tick);
    entry.number = number;
    // The clock text follows the event's own tick unless the caller names another moment.
    entry.split = raceClockTextAt(clockAt.value_or(tick));
    entry.note = std::move(note);
    emit journalEntry(std::move(entry));
}

ScheduleRecoveryState RaceControl::scheduleRecoveryState() const {
    // The order must match the fields of ScheduleRecoveryState; lists of the same type would swap
    // without an error.
    return {scheduleClock_, departures_,      openStartTimes_,
            missedStarts_,  dismissedStarts_, heldBack_};
}

void RaceControl::restoreSchedule(const ScheduleRecoveryState& kept) {
    if (kept.clock) {
        scheduleClock_ = kept.clock;
        // Keeps the replan below from taking a new mapping, which would move the planned ticks
        // away from the departures and open times restored here.
        scheduleClockKept_ = true;
    }
    departures_ = kept.departures;
    openStartTimes_ = kept.openStarts;
    missedStarts_ = kept.missedStarts;
    dismissedStarts_ = kept.dismissedStarts;
    heldBack_ = kept.heldBack;
    // The planned ticks follow from the kept mapping.
    replan();
    // Sent in any case, because the restored lists matter even when the replan finds the plan
    // unchanged and stays silent.
    emit scheduleChanged();
}
