#pragma once

#include "base/Color.h"
#include "journal/JournalEntry.h"
#include "timing/CompetitorStatus.h"
#include "timing/Lockout.h"
#include "timing/OpenFinishTimes.h"
#include "timing/Participants.h"
#include "timing/StartSchedule.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ProtocolTable;
class StartNumberBox;
class TickAlarm;
class TickCounter;
class WallClock;
class YesNoQuestion;

// The four coloured buttons of race control. START, STOP and RESET each have a menu item that
// follows the button's enabled state and is the command's single entry point.
enum class RaceButton { Start, Stop, End, Reset };

// Where race control wants the operator's next key to go.
enum class RaceFocus { StartNumber, StartButton, ResetButton };

// What a crash-recovery file keeps of race control beside the protocol.
struct RaceRecoveryState {
    // The race has had its first START; raceStartTick is its tick.
    bool started = false;
    std::int32_t raceStartTick = 0;
    bool clockRunning = false;
    // END was given and RESET has not been since.
    bool ended = false;
    // START and STOP: after END they stay off until a row is selected.
    bool startEnabled = true;
    bool stopEnabled = false;

    bool operator==(const RaceRecoveryState&) const = default;
};

// A start-gate edge under "nach Plan": when the competitor really left, against his plan.
struct Departure {
    std::string number;
    std::int32_t tick = 0;
    // Departure minus planned start: negative = early.
    std::int32_t offsetMs = 0;
    // Earlier than the plan by more than kEarlyStartToleranceMs: "Frühstart".
    bool early() const { return offsetMs < -kEarlyStartToleranceMs; }

    bool operator==(const Departure&) const = default;
};

// What a crash-recovery file keeps of the start schedule: the mapping of the clock of day to the
// ticks (the planned ticks follow from it, the settings and the lists), the departures, the open
// start times and the missed windows waiting for the operator. Ticks mean something on the same
// boot only.
struct ScheduleRecoveryState {
    std::optional<ScheduleClock> clock;
    std::vector<Departure> departures;
    OpenFinishTimes openStarts;
    std::vector<std::string> missedStarts;
    // Missed windows the operator dismissed: not proposed again.
    std::vector<std::string> dismissedStarts;
    // Competitors whose start was taken back: the schedule starts them no more.
    std::vector<std::string> heldBack;

    bool operator==(const ScheduleRecoveryState&) const = default;
};

// Timing state of one race and the commands START, STOP, END and RESET. Each command reads the
// tick counter first, before any table work, so the size of the protocol never delays a time.
// It keeps the state of the race's controls and announces each change by a signal; the window
// reads it from there.
class RaceControl : public QObject {
    Q_OBJECT
public:
    // numberBox: what the operator typed for START, where a selected row's number shows.
    RaceControl(ProtocolTable& table, const TickCounter& ticks, StartNumberBox& numberBox,
                YesNoQuestion& question, QObject* parent = nullptr);

    // Follows the table's selection and loads.
    void initialize();

    void start();
    void stop();
    // START and STOP at a tick read earlier, when the light barrier saw the beam broken.
    void startAt(std::int32_t tick);
    void stopAt(std::int32_t tick);

    // The start gate. The row its next edge starts: the start list's first competitor who has
    // not started, in the list's order; without one, the first row in the table that has not
    // started (the spare row). 0 when there is none or the race has ended.
    int nextStartRow() const;
    // START of that row at tick, as START on it with an empty start-number box would do, but
    // the selection stays where the operator or the ranking put it (the next finisher) and the
    // box keeps what is typed in it; only a selected row that nobody ran on before this start
    // gives way to the earliest starter among those running. Nothing when the row cannot
    // start.
    void startRowAt(int row, std::int32_t tick);
    // The entries of the loaded start list in its order; empty without one. RESET drops it.
    void setStartOrder(std::vector<std::string> entries);
    // A loaded list: its entries in order and its riders (none for a plain start list) in one
    // step, planned once.
    void setStartList(std::vector<std::string> entries, ParticipantList participants);
    const std::vector<std::string>& startOrder() const { return startOrder_; }
    // The riders of a loaded participant list (names, clubs, categories); empty without one.
    // It lasts as the start list does: a new list replaces it, RESET drops it, END keeps it.
    const ParticipantList& participants() const { return participants_; }
    void setParticipants(ParticipantList participants);
    // END was given and RESET has not been since.
    bool ended() const { return enabled(RaceButton::Reset); }
    const TickCounter& ticks() const { return ticks_; }
    void endRace();
    void reset();
    void rowSelected(int row);

    // "Zieleinlauf zurücknehmen": asks whether the most recent finish of this session that
    // still stands in the protocol is to be taken back (Nein focused). On Ja the competitor runs
    // again from his original start tick (finish tick minus his time), the protocol is ranked
    // again with his row back among those running in the order of their starts, and the
    // earliest starter among those running is selected, as after a finish. Repeated, it takes
    // back the finishes before it, most recent first. Nothing while there is no such finish.
    // Finishes of a loaded protocol have no finish tick here and cannot be taken back.
    void takeBackFinish();
    bool canTakeBack() const { return latestFinish().has_value(); }
    // The latest finish still in the protocol, as its row shows it.
    struct ShownFinish {
        std::string number;
        std::string time;
    };
    std::optional<ShownFinish> lastFinishShown() const;

    // ---- Corrections on a competitor (RaceCorrections.cpp) ----
    // Each one names the competitor by his start number (a row may move while a dialog is
    // open), is journaled with the old and the new value, ranks the protocol again and selects
    // the earliest starter among those running, as after a finish. One that does not apply
    // (an unknown number, a competitor in the wrong state, a time that cannot be read) raises
    // its German reason and changes nothing.
    struct CorrectionChoices {
        bool swapTimes = false;     // he has a time
        bool handTime = false;      // he runs or has a time
        bool withdrawStart = false; // he runs
        // A status he does not already have; he has a number.
        std::array<bool, 3> status{};
        bool clearStatus = false; // he has a status
        bool any() const;
    };
    // What applies to the competitor on row (nothing for the header, a row without a number).
    CorrectionChoices correctionsFor(int row) const;
    // "Zeit tauschen": the two finished competitors exchange their finish ticks (an overtake
    // the barrier could not tell); each time is the other's finish minus his own start.
    void swapFinishTimes(const std::string& number, const std::string& otherNumber);
    // "Handzeit": a time typed in the protocol's format for a competitor who runs or has a time;
    // shown with the hand-time mark. A runner's hand time is a finish that F8 can take back.
    void setHandTime(const std::string& number, const std::string& timeText);
    // "Start zurücknehmen": a competitor on the course goes back to not started; his start
    // tick is gone and the start gate's next start is his again.
    void withdrawStart(const std::string& number);
    // "Nicht angetreten", "Aufgegeben", "Disqualifiziert": the status in place of his time;
    // his former state is kept in the row so that clearStatus gives it back.
    void setStatus(const std::string& number, CompetitorStatus status);
    // "Status aufheben": he is back as he was before the status (not started, on the course
    // from his start tick, or finished with his time).
    void clearStatus(const std::string& number);
    // ---- end of corrections ----

    // ---- Start schedule (RaceSchedule.cpp) ----
    // Planned start times (the participant list's "Startzeit", else "Erster Start" plus the
    // place in start order times "Startabstand") and the start rule ("Startmodus"). The planned
    // ticks come from one mapping of the clock of day to the tick counter, read from the wall
    // clock when the schedule is planned before the first START and kept from then on until
    // RESET, so a system clock set during the race moves no planned start.
    // The wall clock that arms the schedule; without one there is no schedule.
    void setWallClock(const WallClock* clock);
    // Where race control asks to be woken (scheduleDue) at its next planned tick; optional.
    void setAlarm(TickAlarm* alarm);
    const ScheduleSettings& scheduleSettings() const { return scheduleSettings_; }
    // Plans again with the new settings (before the first START the mapping is read anew).
    void setScheduleSettings(const ScheduleSettings& settings);
    StartMode startMode() const { return scheduleSettings_.mode; }
    const std::optional<ScheduleClock>& scheduleClock() const { return scheduleClock_; }
    // Every planned start, by planned tick; empty without a schedule.
    const std::vector<PlannedStart>& plannedStarts() const { return plannedStarts_; }
    const PlannedStart* plannedStartOf(const std::string& number) const;
    // The scheduled competitors still waiting for their start (not started, no status, not
    // proposed as "Nicht angetreten", no start taken back), by planned tick, at most count of
    // them.
    std::vector<PlannedStart> upcomingStarts(std::size_t count) const;
    // The first of them, and how far his planned start lies ahead of tick (negative: past).
    struct NextStart {
        PlannedStart planned;
        std::int32_t msToStart = 0;
    };
    std::optional<NextStart> nextStartAt(std::int32_t tick) const;
    // "Nächster Start: Nr. 12 Max Muster 10:15:30" (the name as the participant list has it).
    std::string nextStartText(const PlannedStart& planned) const;
    // The tick at which race control has its next duty: "nach Plan" the next waiting
    // competitor's planned start, "Startfenster" the end of the next waiting window; none.
    // A planned start that lay before the moment the schedule was armed (yesterday's "Erster
    // Start", a list loaded late) is no duty: the operator starts him, or corrects the plan.
    std::optional<std::int32_t> nextScheduleTick() const;
    // Does what is due at the tick counter's reading now: "nach Plan" STARTs each waiting
    // competitor whose planned tick has come, at that planned tick, as the start gate does
    // (the selection stays on the next finisher); "Startfenster" proposes "Nicht angetreten"
    // for each competitor whose window has passed without a start.
    void scheduleDue();

    // "nach Plan" with a start gate: a start-line edge is a departure of the competitor whose
    // planned start is nearest to it among those without one (within kDepartureReachMs).
    // The fate it has: EarlyStart, Departure, or NoCommand when it belongs to nobody.
    static constexpr std::int32_t kDepartureReachMs = 60000;
    EdgeFate departureFateAt(std::int32_t tick) const;
    // Records it (journaled, "Frühstart" with the difference when early); his time still
    // counts from the plan.
    void departureAt(std::int32_t tick);
    const std::vector<Departure>& departures() const { return departures_; }
    const Departure* departureOf(const std::string& number) const;
    // His departure as the window shows it: "Frühstart −2,00 s" or "Abfahrt +0,15 s" (seconds
    // at the clocks' accuracy); empty without one.
    std::string departureText(const std::string& number) const;

    // "Startfenster": the row of the waiting competitor whose window holds tick (the nearest
    // planned start when windows overlap); a competitor already proposed as missed still
    // counts. 0 when nobody's window holds it.
    int windowStartRowAt(std::int32_t tick) const;
    // A start-line edge in nobody's window: kept as an open start time (journaled).
    void openStartAt(std::int32_t tick);
    const OpenFinishTimes& openStartTimes() const { return openStartTimes_; }
    enum class StartAssignResult { Assigned, NoOpenTime, NotWaiting };
    // Starts the waiting competitor with number at the open start time's tick.
    StartAssignResult assignOpenStart(std::int32_t tick, const std::string& number);
    static std::string startAssignRefusal(StartAssignResult result, const std::string& number);
    bool discardOpenStart(std::int32_t tick);
    // Whom an open start time most likely belongs to: the oldest competitor whose window passed
    // without a start (proposed as missed, else dismissed), else the next waiting one; empty
    // for nobody.
    std::string expectedOpenStarterNumber() const;
    // Competitors whose window passed without a start, oldest first: proposed as "Nicht
    // angetreten" until the operator confirms (the status is set) or dismisses the proposal. A
    // dismissed one is proposed no more and leaves the upcoming starts; he still waits, for an
    // open start time or a correction.
    const std::vector<std::string>& missedStarts() const { return missedStarts_; }
    void confirmNotStarted(const std::string& number);
    void dismissMissedStart(const std::string& number);

    ScheduleRecoveryState scheduleRecoveryState() const;
    // After a crash on the same boot: the kept mapping, departures, open starts and proposals.
    void restoreSchedule(const ScheduleRecoveryState& kept);
    // ---- end of start schedule ----

    // The light barrier's lock-out: for 50 ms from the tick that armed it, a trigger is
    // ignored. Armed at a tick unless it already runs at that tick; START arms it at its own tick.
    void startLockoutAt(std::int32_t tick) { lockout_.armAt(tick); }
    bool lockedOutAt(std::int32_t tick) const { return lockout_.lockedAt(tick); }

    // Whether a button (and its menu item) takes its command, and its colour.
    bool enabled(RaceButton button) const { return enabled_[index(button)]; }
    Color color(RaceButton button) const { return colors_[index(button)]; }
    // Whether the settings and the start list may change: before the first START, and again
    // after RESET.
    bool setupAllowed() const { return setupAllowed_; }
    // Whether the clocks run (their timer calls clockTick).
    bool clockRunning() const { return clockOn_; }

    int accuracy() const { return accuracy_; }
    void setAccuracy(int accuracy) { accuracy_ = accuracy; }

    std::int32_t raceStartTick() const { return raceStartTick_; }
    // Where END stopped the race clock; none before END, after RESET and after a restore (the
    // recovery file keeps no such tick). A take-back after END leaves it, while the clocks run.
    std::optional<std::int32_t> endTick() const { return endTick_; }
    std::int32_t startTick() const { return startTick_; }
    std::int32_t stopTick() const { return stopTick_; }

    RaceRecoveryState recoveryState() const;
    // Puts race control back into a kept state after the protocol, with its selection, is back
    // in the table. START and STOP are on only where both the kept state and the current row
    // allow them, so a damaged state can never offer STOP on a finished row.
    void restoreRace(const RaceRecoveryState& state);

    // Race clock and competitor clock readings for the 10 ms tick; the competitor clock only
    // while STOP is available.
    void clockTick();

    // --- Open finish times ("offene Zielzeiten") ---------------------------------------------
    // A finish-line edge that finds nobody running selected is kept with its tick until the
    // operator gives it to a competitor or drops it; RESET drops them all.
    const OpenFinishTimes& openFinishTimes() const { return openFinishTimes_; }
    // "Zieleinlauf: Nummern zuordnen": every finish edge becomes an open finish time, whatever
    // row is selected (stored as FinishAssign).
    bool finishAssign() const { return finishAssign_; }
    void setFinishAssign(bool on) { finishAssign_ = on; }
    // Whether anyone is on the course (started, no time).
    bool someoneRunning() const { return earliestRunningRow() != 0; }
    // The row of the running competitor with this start number; 0 when nobody with it runs.
    int runningRowOf(const std::string& number) const;
    // The competitor expected at the finish next: the selected row when it runs (chosen by the
    // operator, or the program's own proposal), else the earliest starter among those running;
    // 0 when nobody runs.
    int expectedFinisherRow() const;
    std::string expectedFinisherNumber() const;
    // Keeps a finish edge at tick as an open finish time (journaled).
    void openFinishAt(std::int32_t tick);
    // The race clock's reading at an open time, in ms and as the protocol writes times.
    std::int32_t raceClockMsAt(std::int32_t tick) const;
    std::string raceClockTextAt(std::int32_t tick) const;
    enum class AssignResult { Assigned, NoOpenTime, NotRunning, StartedLater };
    // Gives the open time at tick to the running competitor with number: his time is the open
    // tick minus his start tick, ranked as after STOP; the selection stays on another running
    // competitor the operator chose, else goes to the earliest starter among those running.
    // Nothing changes unless Assigned.
    AssignResult assignOpenFinish(std::int32_t tick, const std::string& number);
    // The operator's text for a refused assignment (empty for Assigned).
    static std::string assignRefusal(AssignResult result, const std::string& number);
    // Drops the open time at tick as a false trigger (journaled); false when there is none.
    bool discardOpenFinish(std::int32_t tick);
    // After a crash: the open times the recovery file kept.
    void restoreOpenFinishTimes(const OpenFinishTimes& kept);

signals:
    // The plan, a departure, an open start time or a missed window changed.
    void scheduleChanged();
    // The participant list was loaded, replaced or dropped.
    void participantsChanged();
    // An open finish time came, was given to a competitor or dropped.
    void openFinishTimesChanged();
    // What a command did, for the race journal.
    void journalEntry(const JournalEntry& entry);
    // enabled, color or setupAllowed changed.
    void controlsChanged();
    void clockRunningChanged(bool running);
    // A clock reads ms now: 0 the race clock, 1 the competitor clock.
    void timeShown(int clock, std::int32_t ms);
    void focusRequested(RaceFocus focus);
    // START, RESET or a take-back changed the protocol's rows: what can be saved, printed and
    // exported is to be decided again.
    void exportStateChanged();
    // END at tick (endTick), a change of the race without a cell of the protocol changing.
    void raceEnded(std::int32_t tick);

private:
    // A finish of this session, as STOP wrote it.
    struct Finish {
        std::string number;
        std::int32_t stopTick = 0;
        std::int32_t ms = 0;
        // Given from an open finish time: a take-back makes it open again, at the beam's own
        // tick (openTick), also after a hand time has replaced the time it gave.
        bool fromOpenTime = false;
        std::int32_t openTick = 0;
        bool operator==(const Finish&) const = default;
    };
    // The row that still holds the finish, or 0.
    int rowOf(const Finish& finish) const;
    std::optional<Finish> latestFinish() const;
    void protocolLoaded(const QString& fileName);
    // Whether a competitor runs on the row: a start tick that is a number, no time.
    bool runningRow(int row) const;
    // The row of the earliest starter among those running; 0 when nobody runs.
    int earliestRunningRow() const;
    // After a ranking: selects the earliest starter among those running, or without one the
    // first row without a time.
    void selectNextFinisher();
    // Moves a running row among the other running rows to where its start tick puts it.
    void placeAmongRunning(int row, std::int32_t startTick);
    // Plan: by the schedule at the planned tick; the selection stays as with the gate.
    enum class StartedBy { Command, Gate, Plan };
    void startRow(int row, std::int32_t tick, StartedBy by);
    // Buttons and competitor clock for the selected row.
    void showRow(int row);
    // Corrections (RaceCorrections.cpp): the row of a number, or the reason it has none.
    int correctionRow(const std::string& number) const;
    // The competitor's finish in ticks of this session's clock, where race control knows it.
    std::optional<Finish> knownFinish(int row) const;
    void journalCorrection(int row, const std::string& note);
    // After a correction: ranked, the next finisher selected, the buttons shown anew.
    void correctionDone();

    static std::size_t index(RaceButton b) { return static_cast<std::size_t>(b); }
    void setButton(RaceButton button, bool enabled, Color color);
    void setEnabled(RaceButton button, bool enabled);
    void setColor(RaceButton button, Color color);
    void setSetupAllowed(bool allowed);
    void setClock(bool on);

    ProtocolTable& table_;
    const TickCounter& ticks_;
    StartNumberBox& numberBox_;
    YesNoQuestion& question_;

    // Whether the race has had its first START; a tick reading of 0 is a valid start tick.
    bool raceStarted_ = false;
    std::int32_t raceStartTick_ = 0;
    std::optional<std::int32_t> endTick_;
    std::int32_t startTick_ = 0;
    std::int32_t stopTick_ = 0;
    int accuracy_ = 2;
    std::array<bool, 4> enabled_{true, false, false, false};
    std::array<Color, 4> colors_{Colors::Green, Colors::ButtonFace, Colors::ButtonFace,
                                 Colors::ButtonFace};
    bool setupAllowed_ = true;
    bool clockOn_ = false;
    Lockout lockout_;
    bool quietSelection_ =
        false; // the gate adds a row: the selection's event is not the operator's
    std::vector<std::string> startOrder_;
    ParticipantList participants_;
    // Oldest first; a finish leaves when it is taken back, all go with RESET and a load.
    std::vector<Finish> finishes_;
    OpenFinishTimes openFinishTimes_;
    bool finishAssign_ = false;
    // Puts an open time back in the order of the edges (a take-back of its assignment).
    void reopenFinish(std::int32_t tick);

    // Start schedule (RaceSchedule.cpp).
    // Plans the starts again from the lists and the settings; before the first START with the
    // wall clock read now.
    void replan();
    // Sets the alarm to nextScheduleTick.
    void updateAlarm();
    // Whether the competitor on row waits for his start: a number, no start tick, no time.
    bool waitingRow(int row) const;
    // The row of the waiting competitor with number; 0 when there is none.
    int waitingRowOf(const std::string& number) const;
    // The entry at tick; its race clock at clockAt (a dropped time's), else at tick.
    void journalSchedule(JournalEvent event, std::int32_t tick, const std::string& number,
                         std::string note, std::optional<std::int32_t> clockAt = std::nullopt);
    // "nach Plan": the planned start an edge at tick is the departure of; null for none.
    const PlannedStart* departingAt(std::int32_t tick) const;
    const WallClock* wallClock_ = nullptr;
    TickAlarm* alarm_ = nullptr;
    ScheduleSettings scheduleSettings_;
    std::optional<ScheduleClock> scheduleClock_;
    // The mapping came back from a recovery file: it stays until RESET.
    bool scheduleClockKept_ = false;
    std::vector<PlannedStart> plannedStarts_;
    std::vector<Departure> departures_;
    OpenFinishTimes openStartTimes_;
    std::vector<std::string> missedStarts_;
    std::vector<std::string> heldBack_;
    // The next waiting competitor the schedule acts on, with the tick of its duty.
    std::optional<std::pair<PlannedStart, std::int32_t>> nextDuty() const;
    std::vector<std::string> dismissedStarts_;
};
