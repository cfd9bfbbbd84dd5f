#pragma once

#include <QApplication>

#include <functional>
#include <string>

// The Qt event boundary: a RaceTimerError that escapes an event handler becomes the
// application's error report, and the program goes on with the next event.
class RaceTimerApplication : public QApplication {
public:
    RaceTimerApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error report for message (Windows-1252). Tests replace the shower.
    static void reportError(const std::string& message);
    using ErrorShower = std::function<void(const std::string& text)>;
    static void setErrorShower(ErrorShower shower);
};
