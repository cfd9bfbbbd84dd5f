#pragma once

#include "barrier/BarrierView.h"

class TLed;

// The light barrier's LEDs on the main window: LedStart beside START, LedStop beside STOPP.
class LedBarrierView : public BarrierView {
public:
    LedBarrierView(TLed& ledStart, TLed& ledStop) : start_(ledStart), stop_(ledStop) {}

    void setLedKind(BarrierLed led, LedKind kind) override;
    void setLedsShown(bool shown) override;

private:
    TLed& start_;
    TLed& stop_;
};
