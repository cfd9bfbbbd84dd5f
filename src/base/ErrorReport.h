#pragma once

#include "base/RaceTimerError.h"

#include <string>
#include <utility>

// The application's error report: where an error the operator must see ends. One object, handed
// to every part that catches errors at the edge of a handler; the program's shows a message box,
// the tests' records.
class ErrorReport {
public:
    virtual ~ErrorReport() = default;
    // message: UTF-8; the report appends the full stop.
    virtual void report(const std::string& message) = 0;
};

// Wraps a handler that Qt calls (slot, event override) so that its RaceTimerError goes to errors
// right there. Qt's event and widget code is not exception safe: an error that unwinds through it
// skips its clean-up, leaking and leaving state behind.
template <class Handler> auto reportingErrors(ErrorReport& errors, Handler handler) {
    // Callable with exactly the arguments the handler takes, so that connect() drops the signal's
    // surplus ones as it does for the handler itself.
    return [&errors, handler = std::move(handler)](auto&&... args)
               -> decltype(std::declval<const Handler&>()(std::forward<decltype(args)>(args)...),
                           void()) {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (const RaceTimerError& e) {
            errors.report(e.what());
        }
    };
}
