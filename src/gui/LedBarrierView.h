#pragma once

#include "barrier/BarrierView.h"

#include <QMessageBox>
#include <QPointer>

class Led;

// The light barrier's LEDs on the main window: startLed beside START, stopLed beside STOPP.
class LedBarrierView : public BarrierView {
public:
    LedBarrierView(Led& ledStart, Led& ledStop) : start_(ledStart), stop_(ledStop) {}
    ~LedBarrierView() override;
    LedBarrierView(const LedBarrierView&) = delete;
    LedBarrierView& operator=(const LedBarrierView&) = delete;

    void setLedKind(BarrierLed led, LedKind kind) override;
    void setLedsShown(bool shown) override;
    // A message box that leaves the keys with the main window and is closed with its button.
    void reportFailure(const std::string& message) override;
    // The tooltip of both LEDs.
    void setPortNote(const std::string& note) override;

private:
    Led& start_;
    Led& stop_;
    QPointer<QMessageBox> notice_;
};
