#pragma once

#include "barrier/BarrierView.h"

#include <array>
#include <cstddef>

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
    LedKind kind(BarrierLed led) const { return kinds[static_cast<std::size_t>(led)]; }

    // Opposite of the start-up state, so that a missing initialisation shows.
    std::array<LedKind, 2> kinds{LedKind::lkRed, LedKind::lkGreen};
    bool shown = true;
    int shownCalls = 0;
};
