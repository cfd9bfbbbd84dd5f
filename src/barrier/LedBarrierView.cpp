/*
 * Forwards arming colours and visibility to two LED widgets that it references but does not own.
 */
#include "barrier/LedBarrierView.h"

#include "barrier/TLed.h"

void LedBarrierView::setLedKind(BarrierLed led, LedKind kind) {
    (led == BarrierLed::Start ? start_ : stop_).setKind(kind);
}

// Switches both LEDs together and leaves their colours untouched.
void LedBarrierView::setLedsShown(bool shown) {
    for (TLed* led : {&start_, &stop_}) {
        led->setCursor(shown ? Qt::PointingHandCursor : Qt::ArrowCursor);
        led->setVisible(shown);
    }
}
