#pragma once

#include "base/RaceTimerError.h"

#include <QApplication>

#include <functional>
#include <string>
#include <utility>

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

    // Wraps a handler that Qt calls (slot, event override) so that its RaceTimerError is
    // reported right there. Qt's event and widget code is not exception safe: an error that
    // unwinds through it to notify() skips its clean-up, leaking and leaving state behind.
    template <class Handler> static auto reportingErrors(Handler handler) {
        // Callable with exactly the arguments the handler takes, so that connect() drops the
        // signal's surplus ones as it does for the handler itself.
        return
            [handler = std::move(handler)](auto&&... args)
                -> decltype(std::declval<const Handler&>()(std::forward<decltype(args)>(args)...),
                            void()) {
                try {
                    handler(std::forward<decltype(args)>(args)...);
                } catch (const RaceTimerError& e) {
                    reportError(e.what());
                }
            };
    }
};
