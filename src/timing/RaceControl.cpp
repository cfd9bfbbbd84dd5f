#include "timing/RaceControl.h"

#include "base/StrictInt.h"
#include "display/TimeText.h"
#include "timing/ProtocolTable.h"
#include "timing/Ranking.h"
#include "timing/TickCounter.h"
#include "timing/YesNoQuestion.h"

#include <algorithm>
#include <optional>

namespace {
// Sets the dialog's own captions back however the question ended.
class RestoreCaptions {
public:
    explicit RestoreCaptions(YesNoQuestion& q) : q_(q) {}
    ~RestoreCaptions() { q_.SetButtonCaptions("Ja", "Nein"); }
    RestoreCaptions(const RestoreCaptions&) = delete;
    RestoreCaptions& operator=(const RestoreCaptions&) = delete;

private:
    YesNoQuestion& q_;
};
} // namespace

RaceControl::RaceControl(ProtocolTable& table, const TickCounter& ticks, RaceView& view,
                         YesNoQuestion& question)
    : table_(table), ticks_(ticks), view_(view), question_(question) {}

void RaceControl::initialize() {
    for (RaceButton b : {RaceButton::Start, RaceButton::Stop, RaceButton::End, RaceButton::Reset}) {
        view_.setButtonEnabled(b, enabled(b));
        view_.setButtonColor(b, color(b));
    }
    view_.setClockTimer(false);

    auto& ev = table_.events();
    ev.rowSelected = [this](int row) { RowSelected(row); };
    ev.loaded = [this](const std::string& source) { protocolLoaded(source); };
    ev.getSortStyle = [](int col, SortStyle& style, SortCompare& compare) {
        if (col == ProtocolTable::kColTime) {
            compare = CompareTimeText;
            style = SortStyle::Custom;
        }
    };
}

void RaceControl::setEnabled(RaceButton button, bool enabled) {
    enabled_[index(button)] = enabled;
    view_.setButtonEnabled(button, enabled);
}

void RaceControl::setColor(RaceButton button, TColor color) {
    colors_[index(button)] = color;
    view_.setButtonColor(button, color);
}

void RaceControl::setButton(RaceButton button, bool enabled, TColor color) {
    setEnabled(button, enabled);
    setColor(button, color);
}

void RaceControl::setClock(bool on) {
    clockOn_ = on;
    view_.setClockTimer(on);
}

void RaceControl::mStartClick() {
    mStartClickAt(ticks_.now());
}

void RaceControl::mStartClickAt(std::int32_t tick) {
    if (!enabled(RaceButton::Start))
        return;
    startTick_ = tick;
    if (!raceStarted_) {
        raceStarted_ = true;
        raceStartTick_ = startTick_;
        view_.setLoadListEnabled(false);
        setButton(RaceButton::End, true, Colors::clBlue);
    }

    const int r = table_.CurrentRow();
    table_.SetCell(ProtocolTable::kColPlace, r, "-");
    std::int32_t n = 0;
    if (auto fromRow = TryStrToInt(table_.GetCell(ProtocolTable::kColNumber, r)))
        n = *fromRow;
    else if (auto typed = TryStrToInt(view_.startNumberText()))
        n = *typed;
    table_.SetCell(ProtocolTable::kColSplit, r,
                   FormatTime(TickDiff(startTick_, raceStartTick_), accuracy_));
    table_.SetCell(ProtocolTable::kColTick, r, IntToStr(startTick_));
    if (table_.RowCount() == r + 1) {
        table_.SetRowCount(table_.RowCount() + 1);
        table_.SetCell(ProtocolTable::kColPlace, table_.RowCount() - 1, "-");
        table_.LayoutColumns(view_.protocolClientWidth());
    }
    table_.SetCell(ProtocolTable::kColNumber, r, IntToStr(n != 0 ? n : r));
    JournalEntry started = JournalEntry::of(JournalEvent::Start, tick);
    started.row = r;
    started.number = table_.GetCell(ProtocolTable::kColNumber, r);
    started.split = table_.GetCell(ProtocolTable::kColSplit, r);
    journal(std::move(started));
    table_.SelectRow(r + 1);

    setClock(true);
    startLockoutAt(tick);
    view_.setSettingsEnabled(false);
    view_.setStartNumberText("");
    view_.focusStartNumber();
    view_.updateExportButtons();
}

void RaceControl::mStopClick() {
    mStopClickAt(ticks_.now());
}

void RaceControl::mStopClickAt(std::int32_t now) {
    if (!enabled(RaceButton::Stop))
        return;
    const int r = table_.CurrentRow();
    const std::string t = table_.GetCell(ProtocolTable::kColTick, r);
    if (t.empty())
        return;
    stopTick_ = now;
    const std::int32_t ms = TickDiff(stopTick_, StrToInt(t));
    table_.SetCell(ProtocolTable::kColTime, r, FormatTime(ms, accuracy_));
    table_.SetCell(ProtocolTable::kColTick, r, IntToStr(ms));
    const std::string& number = table_.GetCell(ProtocolTable::kColNumber, r);
    finishes_.push_back({number, stopTick_, ms});
    JournalEntry stopped = JournalEntry::of(JournalEvent::Stop, stopTick_);
    stopped.row = r;
    stopped.number = number;
    stopped.time = table_.GetCell(ProtocolTable::kColTime, r);
    stopped.ms = ms;
    journal(std::move(stopped));
    if (r < table_.RowCount() - 1)
        table_.SelectRow(r + 1);
    RankResults(table_, [this](int row) { RowSelected(row); });
}

void RaceControl::bEndClick() {
    journal(JournalEntry::of(JournalEvent::End, ticks_.now()));
    setClock(false);
    setButton(RaceButton::End, false, Colors::clBtnFace);
    setButton(RaceButton::Start, false, Colors::clBtnFace);
    setButton(RaceButton::Stop, false, Colors::clBtnFace);
    setButton(RaceButton::Reset, true, Colors::clBlack);
    view_.focusButton(RaceButton::Reset);
}

void RaceControl::mResetClick() {
    if (!enabled(RaceButton::Reset))
        return;
    RestoreCaptions restore(question_);
    question_.setQuestion("Protokoll wird gel\xF6"
                          "scht!");
    question_.setActiveButton(YesNoQuestion::Focus::No);
    question_.SetButtonCaptions("OK", "Abbrechen");
    if (question_.showModal() != YesNoQuestion::mrYes)
        return;

    journal(JournalEntry::of(JournalEvent::Reset, ticks_.now()));
    finishes_.clear();
    table_.ClearTable();
    view_.clearStartList();
    setClock(false);
    raceStarted_ = false;
    raceStartTick_ = 0;
    table_.LayoutColumns(view_.protocolClientWidth());
    view_.showTime(0, 0);
    view_.showTime(1, 0);
    view_.setSettingsEnabled(true);
    setEnabled(RaceButton::Start, true);
    setEnabled(RaceButton::Reset, false);
    setColor(RaceButton::Reset, Colors::clBtnFace);
    setColor(RaceButton::Start, Colors::clGreen);
    view_.focusButton(RaceButton::Start);
    view_.setLoadListEnabled(true);
    view_.updateExportButtons();
}

void RaceControl::journal(JournalEntry entry) const {
    if (journal_)
        journal_(std::move(entry));
}

void RaceControl::protocolLoaded(const std::string& source) {
    // The loaded rows are not this session's finishes, and their ticks may be of another run.
    finishes_.clear();
    JournalEntry entry = JournalEntry::of(JournalEvent::ProtocolLoaded, ticks_.now());
    entry.note = source + " (" + std::to_string(table_.RowCount() - 1) + " Zeilen)";
    journal(std::move(entry));
}

int RaceControl::rowOf(const Finish& finish) const {
    for (int r = 1; r < table_.RowCount(); ++r) {
        if (table_.GetCell(ProtocolTable::kColNumber, r) == finish.number &&
            !table_.GetCell(ProtocolTable::kColTime, r).empty() &&
            table_.GetCell(ProtocolTable::kColTick, r) == IntToStr(finish.ms))
            return r;
    }
    return 0;
}

std::optional<RaceControl::Finish> RaceControl::latestFinish() const {
    for (auto it = finishes_.rbegin(); it != finishes_.rend(); ++it) {
        if (rowOf(*it) > 0)
            return *it;
    }
    return std::nullopt;
}

void RaceControl::takeBackFinish() {
    const std::optional<Finish> finish = latestFinish();
    if (!finish)
        return;
    question_.setQuestion("Zieleinlauf von Nr. " + finish->number +
                          " zur\xFC"
                          "cknehmen?");
    question_.SetButtonCaptions("Ja", "Nein");
    question_.setActiveButton(YesNoQuestion::Focus::No);
    if (question_.showModal() != YesNoQuestion::mrYes)
        return;
    // The light barrier goes on while the question is open: the finish that was asked about is
    // taken back, not one that came meanwhile, and only if it still stands.
    const int r = rowOf(*finish);
    if (r == 0)
        return;
    finishes_.erase(std::find(finishes_.begin(), finishes_.end(), *finish));
    const std::int32_t startTick = TickDiff(finish->stopTick, finish->ms);
    JournalEntry entry = JournalEntry::of(JournalEvent::TakeBack, ticks_.now());
    entry.row = r;
    entry.number = finish->number;
    entry.time = table_.GetCell(ProtocolTable::kColTime, r);
    entry.ms = finish->ms;
    entry.note = "Ziel bei Tick " + std::to_string(finish->stopTick) + ", läuft wieder seit Tick " +
                 std::to_string(startTick);
    journal(std::move(entry));
    table_.SetCell(ProtocolTable::kColPlace, r, "-");
    table_.SetCell(ProtocolTable::kColTime, r, "");
    table_.SetCell(ProtocolTable::kColTick, r, IntToStr(startTick));
    // The places behind him move up; then his row is the selected one, as before his finish,
    // so that the next STOP (key, number or barrier) is his.
    RankResults(table_, nullptr);
    for (int row = 1; row < table_.RowCount(); ++row) {
        if (table_.GetCell(ProtocolTable::kColNumber, row) == finish->number &&
            table_.GetCell(ProtocolTable::kColTime, row).empty() &&
            table_.GetCell(ProtocolTable::kColTick, row) == IntToStr(startTick)) {
            table_.SetSelection(row);
            RowSelected(row);
            break;
        }
    }
    // Someone is on the course again: the clocks run, also after END.
    setClock(true);
    view_.focusStartNumber();
    view_.updateExportButtons();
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

void RaceControl::restoreRace(const RaceRecoveryState& state) {
    raceStarted_ = state.started;
    raceStartTick_ = state.started ? state.raceStartTick : 0;
    const bool idle = !state.started && !state.ended;
    view_.setSettingsEnabled(idle);
    view_.setLoadListEnabled(idle);
    const bool endOffered = state.started && !state.ended;
    setButton(RaceButton::End, endOffered, endOffered ? Colors::clBlue : Colors::clBtnFace);
    setButton(RaceButton::Reset, state.ended, state.ended ? Colors::clBlack : Colors::clBtnFace);

    const int r = table_.CurrentRow();
    const std::string& tick = table_.GetCell(ProtocolTable::kColTick, r);
    const bool start = state.startEnabled && tick.empty();
    const std::optional<std::int32_t> ticks = TryStrToInt(tick);
    const bool stop =
        state.stopEnabled && ticks && table_.GetCell(ProtocolTable::kColTime, r).empty();
    setButton(RaceButton::Start, start, start ? Colors::clGreen : Colors::clBtnFace);
    setButton(RaceButton::Stop, stop, stop ? Colors::clRed : Colors::clBtnFace);
    if (stop)
        startTick_ = *ticks;
    setClock(state.started && state.clockRunning);
}

void RaceControl::RowSelected(int row) {
    // Raised from inside the table's own changes (clear, resize, load): it must not fail, or a
    // hand-edited tick cell would leave the table half cleared. A tick that is not a number
    // (reported when the protocol is loaded) neither starts nor stops.
    const std::string tick = table_.GetCell(ProtocolTable::kColTick, row);
    const std::optional<std::int32_t> ticks = TryStrToInt(tick);
    const bool running = ticks && table_.GetCell(ProtocolTable::kColTime, row).empty();
    setEnabled(RaceButton::Stop, running);
    if (running) {
        setColor(RaceButton::Stop, Colors::clRed);
        startTick_ = *ticks;
    } else {
        setColor(RaceButton::Stop, Colors::clBtnFace);
    }
    const bool notStarted = tick.empty();
    setButton(RaceButton::Start, notStarted, notStarted ? Colors::clGreen : Colors::clBtnFace);
    if (!running)
        view_.showTime(1, ticks ? *ticks : 0);
    view_.setStartNumberText(table_.GetCell(ProtocolTable::kColNumber, row));
    view_.setStartNumberColor(Colors::clBlack);
}

void RaceControl::startLockoutAt(std::int32_t tick) {
    if (lockedOutAt(tick))
        return;
    lockoutArmed_ = true;
    lockoutTick_ = tick;
}

bool RaceControl::lockedOutAt(std::int32_t tick) const {
    // An edge seen before the arming tick happened before the command that armed it: it is
    // decided as if it had been handled in its turn.
    const std::int32_t since = TickDiff(tick, lockoutTick_);
    return lockoutArmed_ && since >= 0 && since < kLockoutMs;
}

void RaceControl::ClockTimer() {
    view_.showTime(0, TickDiff(ticks_.now(), raceStartTick_));
    if (enabled(RaceButton::Stop))
        view_.showTime(1, TickDiff(ticks_.now(), startTick_));
}
