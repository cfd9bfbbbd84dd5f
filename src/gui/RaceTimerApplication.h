#pragma once

#include "base/ErrorReport.h"

#include <QApplication>
#include <QTranslator>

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
//
// The program speaks German whatever the system's language: the locale is German, and Qt's own
// texts (file dialogs, standard buttons) come from Qt's German translation where it is installed
// (Debian: qt6-translations-l10n); without it they stay English.
class RaceTimerApplication : public QApplication {
public:
    RaceTimerApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The report the boundary uses; the message box until another is set.
    ErrorReport& errorReport() { return *errorReport_; }
    // nullptr goes back to the message box.
    void setErrorReport(ErrorReport* report);

    // Qt's German translation, the one file the program loads.
    static QString qtTranslationFile();
    // Whether Qt's own texts are German (the translation was found and loaded).
    bool qtTextsGerman() const { return qtTextsGerman_; }

private:
    QTranslator qtTexts_;
    bool qtTextsGerman_ = false;
    MessageBoxErrorReport messageBox_;
    ErrorReport* errorReport_ = &messageBox_;
};
