#pragma once

#include "barrier/BarrierLed.h"
#include "barrier/BarrierSettings.h"
#include "barrier/SerialLine.h"
#include "journal/JournalEntry.h"
#include "timing/Lockout.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct LineEdge;
class PortChoiceView;
class RaceControl;
class SerialPortWatcher;

// Turns edges of the light-barrier port into START or STOP, with the polarity settings, the two
// arming LEDs and the 50 ms lock-out, all decided by the edges' own ticks. Without a start gate
// DSR gives START or STOP as the LEDs say; with one, the start line's edges START the next
// competitor in start order and DSR only STOPs; also the port's duties in the settings dialog and
// in start-up and shutdown. It owns the barrier's settings; the serial component is told the port
// and the start line as it opens. It keeps what its LEDs show and announces each change by a
// signal; the window reads it then.
class LightBarrier : public QObject {
    Q_OBJECT
public:
    LightBarrier(SerialPortWatcher& comPort, RaceControl& race, QObject* parent = nullptr);

    // Connects the port's events; the LEDs are shown while the port is open.
    void initialize();

    const BarrierSettings& settings() const { return settings_; }
    // The port and the start line take effect at the port's next open. DSR carries the finish
    // line: as the start line it means none.
    void setSettings(const BarrierSettings& settings);
    // A start line is set: its edges START, DSR only STOPs.
    bool hasStartGate() const { return settings_.startLine.has_value(); }
    std::uint32_t portMask() const { return portMask_; }
    // The modem-status word of the last edge handled since the port opened; none before the
    // first.
    std::optional<std::uint32_t> lastModemStatus() const { return lastModemStatus_; }
    LedKind ledKind(BarrierLed led) const { return leds_[index(led)]; }
    // Both LEDs are shown, with the hand cursor, while the port is open; hidden otherwise.
    bool ledsShown() const { return ledsShown_; }
    // How the open port's edges are stamped, for the operator who looks at the LEDs to learn
    // about the barrier; empty before the first open.
    const std::string& portNote() const { return portNote_; }
    // What the port's thread got of its real-time request, while the port is open; none while
    // the request is not answered.
    std::optional<SerialLine::WaitPriority> waitPriority() const;

    // Start-up: the port scan, and the last but one step, which opens the configured port
    // (a failure there is silent and leaves the barrier inactive).
    void scanComPorts();
    void openConfiguredPort();
    // Shutdown, after the settings have been written.
    void closePort();

    // One edge from the port, in the order the edges happened; each goes to the race journal
    // with its line and what became of it, before the command it gives.
    void onEdge(const LineEdge& edge);
    // What a trigger at tick would do now.
    EdgeFate fateAt(std::int32_t tick) const;
    void armLockoutAt(std::int32_t tick);
    void portOpened();
    void portClosed();
    void toggleStartLed();
    void toggleStopLed();

    // Settings dialog: once when it is created, before each showing, after OK. applyPortChoice
    // raises the port's open error; the chosen port number is kept all the same. A port that is
    // not open is opened also when the choice stayed the same, and an open one again when its
    // start line changed.
    void fillPortList(PortChoiceView& dialog) const;
    void preparePortChoice(PortChoiceView& dialog);
    void applyPortChoice(PortChoiceView& dialog);

signals:
    // For the race journal: each edge with its line and what became of it, before the command
    // it gives; the port's open with how its edges are stamped.
    void journalEntry(const JournalEntry& entry);
    // An LED's kind or whether the LEDs are shown changed.
    void ledsChanged();
    void portNoteChanged();
    // The port failed and has been closed (message without the full stop). The operator is to
    // be told without holding up the window: timing goes on by keys while the notice is shown.
    void failed(const std::string& message);

private:
    static std::size_t index(BarrierLed led) { return static_cast<std::size_t>(led); }
    std::uint8_t port() const { return settings_.port; }
    // Opens the port of the settings, watching their start line if one is set.
    void openWithSettings();
    void setLed(BarrierLed led, LedKind kind);
    void setLedsShown(bool shown);
    void toggleLed(BarrierLed led);
    void comPortFailed(const SerialLineError& error);
    void journalEdge(const LineEdge& edge, EdgeFate fate);
    void tellWaitPriority();
    void act(std::int32_t tick, EdgeFate fate);
    // A start mode other than "frei" without a start gate: the finish LED armed once.
    void armForSchedule();
    bool scheduleArmedLeds_ = false;
    // nextRow: race control's next start row, 0 for none.
    EdgeFate startGateFateAt(std::int32_t tick, int nextRow) const;
    EdgeFate finishLineFateAt(std::int32_t tick) const;

    SerialPortWatcher& comPort_;
    RaceControl& race_;
    std::uint32_t portMask_ = 0;
    BarrierSettings settings_;
    std::optional<std::uint32_t> lastModemStatus_;
    std::array<LedKind, 2> leds_{LedKind::Green, LedKind::Red};
    bool ledsShown_ = false;
    std::string portNote_;
    int rememberedPortIndex_ = -1;
    // With a start gate each line has its own lock-out; without one, race control's serves,
    // and the finish line's only behind an open finish time.
    Lockout startLineLockout_;
    Lockout finishLineLockout_;
};
