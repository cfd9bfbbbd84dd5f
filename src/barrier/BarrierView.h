#pragma once

#include <string>

// Colour of an arming LED: red = disarmed, green = armed.
enum class LedKind { Red = 0, Green = 1 };
enum class BarrierLed { Start, Stop };

// The two arming LEDs beside START and STOPP. The main window implements it; tests use a fake.
class BarrierView {
public:
    virtual ~BarrierView() = default;
    virtual void setLedKind(BarrierLed led, LedKind kind) = 0;
    // Shown: both visible with the hand cursor. Hidden: both invisible, default cursor.
    virtual void setLedsShown(bool shown) = 0;
    // Tells the operator that the barrier has failed (without the full stop),
    // without holding up the window: timing goes on by keys while the notice is shown.
    virtual void reportFailure(const std::string& message) = 0;
    // How the open port's edges are stamped, for the operator who looks at the LEDs to learn
    // about the barrier.
    virtual void setPortNote(const std::string& note) = 0;
};
