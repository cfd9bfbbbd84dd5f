#include "barrier/LightBarrier.h"

#include "barrier/PortChoiceView.h"
#include "barrier/ScanComPorts.h"
#include "barrier/SerialPortWatcher.h"
#include "base/RaceTimerError.h"
#include "timing/RaceControl.h"
#include "timing/TickCounter.h"

#include <algorithm>
#include <string>

namespace {
std::string comName(int n) {
    return "COM" + std::to_string(n);
}
} // namespace

LightBarrier::LightBarrier(SerialPortWatcher& comPort, RaceControl& race, QObject* parent)
    : QObject(parent), comPort_(comPort), race_(race) {}

void LightBarrier::initialize() {
    connect(&comPort_, &SerialPortWatcher::edgeSeen, this, &LightBarrier::onEdge);
    connect(&comPort_, &SerialPortWatcher::opened, this, &LightBarrier::portOpened);
    connect(&comPort_, &SerialPortWatcher::closed, this, &LightBarrier::portClosed);
    connect(&comPort_, &SerialPortWatcher::failed, this, &LightBarrier::comPortFailed);
    connect(&comPort_, &SerialPortWatcher::waitPriorityKnown, this,
            &LightBarrier::tellWaitPriority);
    setLedsShown(comPort_.connected());
    connect(&race_, &RaceControl::scheduleChanged, this, &LightBarrier::armForSchedule);
}

void LightBarrier::armForSchedule() {
    // By a schedule DSR only finishes: its LED comes up armed, as with a start gate.
    if (ledsShown_ && !hasStartGate() && race_.startMode() != StartMode::Free &&
        !scheduleArmedLeds_) {
        scheduleArmedLeds_ = true;
        setLed(BarrierLed::Stop, LedKind::Green);
    }
    if (race_.startMode() == StartMode::Free)
        scheduleArmedLeds_ = false;
}

void LightBarrier::setSettings(const BarrierSettings& settings) {
    settings_ = settings;
    if (settings_.startLine == ModemLine::Dsr)
        settings_.startLine.reset();
}

void LightBarrier::openWithSettings() {
    comPort_.setPort(settings_.port);
    comPort_.open(settings_.startLine);
}

std::optional<SerialLine::WaitPriority> LightBarrier::waitPriority() const {
    return comPort_.waitPriority();
}

void LightBarrier::scanComPorts() {
    portMask_ = ::scanComPorts(comPort_.line());
}

void LightBarrier::openConfiguredPort() {
    if (port() == 0)
        return;
    try {
        openWithSettings();
        setLed(BarrierLed::Start, LedKind::Green);
    } catch (const RaceTimerError&) {
        // The barrier stays inactive; the port number is kept for the next start.
    }
}

void LightBarrier::closePort() {
    comPort_.close();
}

namespace {
// Whether an edge to level on is the beam being broken, by the line's polarity.
bool breaksBeam(std::int32_t polarity, bool on) {
    return (polarity == 0 && on) || (polarity == 1 && !on);
}
} // namespace

void LightBarrier::onEdge(const LineEdge& edge) {
    if (edge.status == lastModemStatus_) {
        journalEdge(edge, EdgeFate::Unchanged);
        return;
    }
    lastModemStatus_ = edge.status;
    const bool startLine = edge.line != ModemLine::Dsr;
    // An edge of a start line set aside since the port opened starts nobody.
    if (startLine && settings_.startLine != edge.line) {
        journalEdge(edge, EdgeFate::OtherEdge);
        return;
    }
    if (!breaksBeam(startLine ? settings_.startPolarity : settings_.polarity, edge.on())) {
        journalEdge(edge, EdgeFate::OtherEdge);
        return;
    }
    // By a schedule the plan or the start gate starts: DSR alone is the finish line.
    const bool scheduled = race_.startMode() != StartMode::Free;
    if (!hasStartGate() && !scheduled) {
        const EdgeFate fate = fateAt(edge.tick);
        journalEdge(edge, fate);
        act(edge.tick, fate);
        return;
    }
    // Start gate and finish line: each its own command and its own lock-out.
    Lockout& lockout = startLine ? startLineLockout_ : finishLineLockout_;
    // Whom the gate would start; by plan it starts nobody, and no row is looked for.
    int nextRow = 0;
    if (startLine && race_.startMode() == StartMode::Window)
        nextRow = race_.windowStartRowAt(edge.tick);
    else if (startLine && race_.startMode() == StartMode::Free)
        nextRow = race_.nextStartRow();
    const EdgeFate fate =
        startLine ? startGateFateAt(edge.tick, nextRow) : finishLineFateAt(edge.tick);
    journalEdge(edge, fate);
    if (fate == EdgeFate::LockedOut)
        return;
    if (fate == EdgeFate::Start)
        race_.startRowAt(nextRow, edge.tick);
    else if (fate == EdgeFate::Stop)
        race_.stopAt(edge.tick);
    else if (fate == EdgeFate::OpenFinish)
        race_.openFinishAt(edge.tick);
    else if (fate == EdgeFate::Departure || fate == EdgeFate::EarlyStart)
        race_.departureAt(edge.tick);
    else if (fate == EdgeFate::OpenStart)
        race_.openStartAt(edge.tick);
    lockout.armAt(edge.tick);
}

EdgeFate LightBarrier::startGateFateAt(std::int32_t tick, int nextRow) const {
    if (startLineLockout_.lockedAt(tick))
        return EdgeFate::LockedOut;
    EdgeFate fate = EdgeFate::Start;
    switch (race_.startMode()) {
    case StartMode::Free:
        fate = nextRow == 0 ? EdgeFate::NoCommand : EdgeFate::Start;
        break;
    case StartMode::Planned:
        // The plan has started him (or will): the gate tells when he really left.
        fate = race_.departureFateAt(tick);
        break;
    case StartMode::Window:
        // Nobody's window: an open start time while the race goes on.
        fate = nextRow != 0    ? EdgeFate::Start
               : race_.ended() ? EdgeFate::NoCommand
                               : EdgeFate::OpenStart;
        break;
    }
    if (fate == EdgeFate::NoCommand)
        return fate;
    return ledKind(BarrierLed::Start) == LedKind::Green ? fate : EdgeFate::LedRed;
}

EdgeFate LightBarrier::finishLineFateAt(std::int32_t tick) const {
    if (finishLineLockout_.lockedAt(tick))
        return EdgeFate::LockedOut;
    const bool stop = race_.enabled(RaceButton::Stop);
    // Nobody running selected, or the numbers are to be given by hand: an open finish time,
    // as long as someone is on the course.
    const bool open = (!stop || race_.finishAssign()) && race_.someoneRunning();
    if (!stop && !open)
        return EdgeFate::NoCommand;
    if (ledKind(BarrierLed::Stop) != LedKind::Green)
        return EdgeFate::LedRed;
    return open ? EdgeFate::OpenFinish : EdgeFate::Stop;
}

EdgeFate LightBarrier::fateAt(std::int32_t tick) const {
    // Decided by the edge's own tick, however long it waited for its turn: a busy window
    // neither makes a finish late nor locks out the next one.
    if (race_.lockedOutAt(tick) || finishLineLockout_.lockedAt(tick))
        return EdgeFate::LockedOut;
    const bool start = race_.enabled(RaceButton::Start);
    const bool stop = race_.enabled(RaceButton::Stop);
    if (start && ledKind(BarrierLed::Start) == LedKind::Green)
        return EdgeFate::Start;
    // An edge that starts nobody is a finish: with nobody running selected (or the numbers to
    // be given by hand) it is kept as an open finish time while someone is on the course.
    if (ledKind(BarrierLed::Stop) == LedKind::Green && (!stop || race_.finishAssign()) &&
        race_.someoneRunning())
        return EdgeFate::OpenFinish;
    if (stop && ledKind(BarrierLed::Stop) == LedKind::Green)
        return EdgeFate::Stop;
    return start || stop ? EdgeFate::LedRed : EdgeFate::NoCommand;
}

void LightBarrier::act(std::int32_t tick, EdgeFate fate) {
    if (fate == EdgeFate::LockedOut)
        return;
    if (fate == EdgeFate::Start)
        race_.startAt(tick);
    else if (fate == EdgeFate::Stop)
        race_.stopAt(tick);
    if (fate == EdgeFate::OpenFinish) {
        race_.openFinishAt(tick);
        // The beam bouncing behind it makes no second open time. Without a start gate the
        // finish line's own lock-out serves for it: race control's stays as STOP and START
        // leave it.
        finishLineLockout_.armAt(tick);
        return;
    }
    armLockoutAt(tick);
}

void LightBarrier::journalEdge(const LineEdge& edge, EdgeFate fate) {
    JournalEntry entry = JournalEntry::of(JournalEvent::BarrierEdge, edge.tick);
    entry.line = modemLineName(edge.line);
    entry.lineOn = edge.on();
    entry.fate = fate;
    emit journalEntry(entry);
}

void LightBarrier::armLockoutAt(std::int32_t tick) {
    if (race_.enabled(RaceButton::Stop))
        race_.startLockoutAt(tick);
}

void LightBarrier::portOpened() {
    // The line may have changed while the port was closed; the level seen before says nothing
    // about the first edge now.
    lastModemStatus_.reset();
    // With a start gate both lines have their own command: both come up armed.
    if (hasStartGate()) {
        setLed(BarrierLed::Start, LedKind::Green);
        setLed(BarrierLed::Stop, LedKind::Green);
    }
    setLedsShown(true);
    scheduleArmedLeds_ = false;
    armForSchedule();
    tellWaitPriority();
}

void LightBarrier::tellWaitPriority() {
    using Grant = SerialLine::WaitPriority::Grant;
    const std::optional<SerialLine::WaitPriority> priority = waitPriority();
    std::string note = "Lichtschranke an " + comName(port()) + ": Zeitstempel mit ";
    // Told again, and journaled again, when the answer comes after the open.
    if (!priority)
        note += "normaler Priorität (Echtzeit angefragt, Antwort steht aus)";
    else if (priority->realtime && priority->grantedBy == Grant::RealtimeKit)
        note += "Echtzeit-Priorität (RealtimeKit)";
    else if (priority->realtime)
        note += "Echtzeit-Priorität";
    else if (priority->refused)
        note += "normaler Priorität (Echtzeit verweigert; siehe Hilfe: Echtzeit-Priorität)";
    else
        note += "normaler Priorität (Echtzeit abgeschaltet)";
    if (note != portNote_) {
        portNote_ = note;
        emit portNoteChanged();
    }
    JournalEntry entry = JournalEntry::of(JournalEvent::BarrierOpened, race_.ticks().now());
    entry.note = note;
    emit journalEntry(entry);
}

void LightBarrier::portClosed() {
    setLedsShown(false);
}

void LightBarrier::setLed(BarrierLed led, LedKind kind) {
    if (leds_[index(led)] == kind)
        return;
    leds_[index(led)] = kind;
    emit ledsChanged();
}

void LightBarrier::setLedsShown(bool shown) {
    if (ledsShown_ == shown)
        return;
    ledsShown_ = shown;
    emit ledsChanged();
}

void LightBarrier::toggleLed(BarrierLed led) {
    if (port() == 0) {
        setLed(led, LedKind::Red);
        return;
    }
    setLed(led, ledKind(led) == LedKind::Red ? LedKind::Green : LedKind::Red);
}

void LightBarrier::toggleStartLed() {
    toggleLed(BarrierLed::Start);
}

void LightBarrier::toggleStopLed() {
    toggleLed(BarrierLed::Stop);
}

void LightBarrier::comPortFailed(const SerialLineError& error) {
    // The port has been closed and its LEDs hidden; timing goes on by keys and buttons, so the
    // notice must not hold them up.
    emit failed("Die Lichtschranke an " + comName(port()) + " ist ausgefallen (Systemfehler " +
                std::to_string(error.reason.value()) + "). START und STOPP weiter mit F5 und F9");
}

void LightBarrier::fillPortList(PortChoiceView& dialog) const {
    // Only bits 0 to 15 can mark a port, whatever the upper half claims.
    const int highest = std::min(16, static_cast<int>(portMask_ >> 16));
    for (int i = 1; i <= highest; ++i) {
        if ((portMask_ & (1u << (i - 1))) != 0)
            dialog.addPortItem(comName(i), static_cast<std::uint8_t>(i));
    }
}

void LightBarrier::preparePortChoice(PortChoiceView& dialog) {
    int selected = 0;
    if (port() != 0) {
        selected = -1;
        for (int i = 0; i < dialog.portItemCount(); ++i) {
            if (dialog.portItemNumber(i) == port()) {
                selected = i;
                break;
            }
        }
    }
    dialog.setPortIndex(selected);
    dialog.setPolarityEnabled(port() != 0);
    // Only "Ein" (0) and "Aus" (1) exist; any other polarity shows no item.
    const auto polarityIndex = [](std::int32_t polarity) {
        return polarity == 0 || polarity == 1 ? polarity : -1;
    };
    dialog.setPolarityIndex(polarityIndex(settings_.polarity));
    // The start gate's lists likewise; its polarity means something only with a line chosen.
    dialog.setStartLineIndex(startLineNumber(settings_.startLine));
    dialog.setStartLineEnabled(port() != 0);
    dialog.setStartPolarityIndex(polarityIndex(settings_.startPolarity));
    dialog.setStartPolarityEnabled(port() != 0 && hasStartGate());
    rememberedPortIndex_ = dialog.portIndex();
}

void LightBarrier::applyPortChoice(PortChoiceView& dialog) {
    const int selected = dialog.portIndex();
    const bool changed = selected != rememberedPortIndex_;
    if (changed)
        comPort_.close();
    BarrierSettings chosen = settings_;
    if (selected == 0) {
        chosen.port = 0;
        setSettings(chosen);
        return;
    }
    chosen.port = selected > 0 ? dialog.portItemNumber(selected) : 0;
    chosen.polarity = dialog.polarityIndex();
    if (dialog.startLineIndex() >= 0)
        chosen.startLine = startLineNumbered(dialog.startLineIndex());
    if (dialog.startPolarityIndex() >= 0)
        chosen.startPolarity = dialog.startPolarityIndex();
    const std::optional<ModemLine> watched = settings_.startLine;
    setSettings(chosen);
    // The same port again is how the operator brings back a port that was unplugged or failed
    // to open at start-up.
    if (changed || (!comPort_.connected() && port() != 0)) {
        openWithSettings();
    } else if (comPort_.connected() && settings_.startLine != watched) {
        // The port's thread learns which lines to watch when the port opens.
        comPort_.close();
        openWithSettings();
    }
}
