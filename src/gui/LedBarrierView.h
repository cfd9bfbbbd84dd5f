#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <string>

class Led;
class LightBarrier;

// The light barrier's LEDs on the main window (startLed beside START, stopLed beside STOPP) and
// its failure notice, shown as the barrier announces them.
class LedBarrierView : public QObject {
public:
    LedBarrierView(Led& ledStart, Led& ledStop) : start_(ledStart), stop_(ledStop) {}
    ~LedBarrierView() override;
    LedBarrierView(const LedBarrierView&) = delete;
    LedBarrierView& operator=(const LedBarrierView&) = delete;

    // Shows the barrier from now on: each LED's kind, both shown with the hand cursor or hidden,
    // the port note as the tooltip of both, and each failure in a notice.
    void follow(const LightBarrier& barrier);
    // A message box that leaves the keys with the main window and is closed with its button.
    void showFailure(const std::string& message);

private:
    void showLeds(const LightBarrier& barrier);
    void showPortNote(const std::string& note);

    Led& start_;
    Led& stop_;
    QPointer<QMessageBox> notice_;
};
