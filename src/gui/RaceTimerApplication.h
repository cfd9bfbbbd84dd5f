#pragma once

#include "base/ErrorReport.h"

#include <QApplication>

#include <string>

// The error report of the running program: a message box with an error symbol over the active
// window, the application's name as its caption, the full stop appended.
class MessageBoxErrorReport : public ErrorReport {
public:
    void report(const std::string& message) override;
};

// The Qt event boundary: a RaceTimerError that escapes an event handler goes to the error report,
// and the program goes on with the next event. The last resort only: every handler the program
// connects reports its own errors (reportingErrors).
class RaceTimerApplication : public QApplication {
public:
    RaceTimerApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The report the boundary uses; the message box until another is set.
    ErrorReport& errorReport() { return *errorReport_; }
    // nullptr goes back to the message box.
    void setErrorReport(ErrorReport* report);

private:
    MessageBoxErrorReport messageBox_;
    ErrorReport* errorReport_ = &messageBox_;
};
