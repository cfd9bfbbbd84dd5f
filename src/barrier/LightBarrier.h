#pragma once

#include "barrier/BarrierView.h"
#include "barrier/SerialLine.h"
#include "journal/JournalEntry.h"
#include "timing/Lockout.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <optional>

struct LineEdge;
class PortChoiceView;
class RaceControl;
class SerialPortWatcher;

// Turns edges of the light-barrier port into START or STOP, with the polarity settings, the two
// arming LEDs and the 50 ms lock-out, all decided by the edges' own ticks. Without a start gate
// DSR gives START or STOP as the LEDs say; with one, the start line's edges START the next
// competitor in start order and DSR only STOPs; also the port's
// duties in the settings dialog and in start-up and shutdown. port and polarity live in the serial
// component.
class LightBarrier : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t kNoModemStatus = 0x55555555;

    LightBarrier(SerialPortWatcher& comPort, RaceControl& race, BarrierView& view,
                 QObject* parent = nullptr);

    // Connects the port's events and puts the LEDs into their start-up state.
    void initialize();

    std::uint8_t port() const;
    // The stored integer is cut to its low 8 bits.
    void setPort(std::int32_t port);
    // Which DSR edge means the beam was broken: 0 the line going on, 1 going off ("Algorithmus"
    // Ein / Aus in the settings dialog); any other stored value triggers nothing.
    std::int32_t polarity() const;
    void setPolarity(std::int32_t polarity);
    // The start gate beside the finish line, stored as "StartLine": 0 none ("keine", the
    // default: DSR starts or stops as the LEDs say), 1 CTS, 2 DCD, 3 RI. Any other stored value
    // is kept and watches no line. Takes effect at the port's next open.
    std::int32_t startLine() const { return startLine_; }
    void setStartLine(std::int32_t line);
    // Which edge of the start line means the beam was broken, as polarity for DSR
    // ("StartPolarity").
    std::int32_t startPolarity() const;
    void setStartPolarity(std::int32_t polarity);
    // A start line is set: its edges START, DSR only STOPs.
    bool hasStartGate() const;
    std::uint32_t portMask() const { return portMask_; }
    std::uint32_t lastModemStatus() const { return lastModemStatus_; }
    LedKind ledKind(BarrierLed led) const { return leds_[index(led)]; }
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
    // The beam was broken at tick: START or STOP, unless the lock-out swallows it.
    void triggered(std::int32_t tick);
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

private:
    static std::size_t index(BarrierLed led) { return static_cast<std::size_t>(led); }
    void setLed(BarrierLed led, LedKind kind);
    void toggleLed(BarrierLed led);
    void comPortFailed(const SerialLineError& error);
    void journalEdge(const LineEdge& edge, EdgeFate fate);
    void tellWaitPriority();
    void act(std::int32_t tick, EdgeFate fate);
    // nextRow: race control's next start row, 0 for none.
    EdgeFate startGateFateAt(std::int32_t tick, int nextRow) const;
    EdgeFate finishLineFateAt(std::int32_t tick) const;

    SerialPortWatcher& comPort_;
    RaceControl& race_;
    BarrierView& view_;
    std::uint32_t portMask_ = 0;
    std::uint32_t lastModemStatus_ = kNoModemStatus;
    std::array<LedKind, 2> leds_{LedKind::Green, LedKind::Red};
    int rememberedPortIndex_ = -1;
    std::int32_t startLine_ = 0;
    // With a start gate each line has its own lock-out; without one, race control's serves.
    Lockout startLineLockout_;
    Lockout finishLineLockout_;
};
