#pragma once

#include "barrier/BarrierView.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Records what the light barrier shows on its two LEDs.
class FakeBarrierView : public BarrierView {
public:
    void setLedKind(BarrierLed led, LedKind kind) override {
        kinds[static_cast<std::size_t>(led)] = kind;
    }
    void setLedsShown(bool s) override {
        shown = s;
        ++shownCalls;
    }
    void reportFailure(const std::string& message) override { failures.push_back(message); }
    void setPortNote(const std::string& n) override { note = n; }
    LedKind kind(BarrierLed led) const { return kinds[static_cast<std::size_t>(led)]; }

    // Opposite of the start-up state, so that a missing initialisation shows.
    std::array<LedKind, 2> kinds{LedKind::Red, LedKind::Green};
    bool shown = true;
    int shownCalls = 0;
    std::vector<std::string> failures;
    std::string note;
};
