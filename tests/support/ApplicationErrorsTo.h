#pragma once

#include "base/ErrorReport.h"
#include "gui/RaceTimerApplication.h"

#include <QCoreApplication>

// Sends the application's last-resort reports (errors that reach the event boundary) to report
// while it lives; the message box again afterwards.
class ApplicationErrorsTo {
public:
    explicit ApplicationErrorsTo(ErrorReport& report) { app().setErrorReport(&report); }
    ~ApplicationErrorsTo() { app().setErrorReport(nullptr); }
    ApplicationErrorsTo(const ApplicationErrorsTo&) = delete;
    ApplicationErrorsTo& operator=(const ApplicationErrorsTo&) = delete;

private:
    static RaceTimerApplication& app() {
        return *static_cast<RaceTimerApplication*>(QCoreApplication::instance());
    }
};
