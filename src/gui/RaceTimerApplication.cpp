#include "gui/RaceTimerApplication.h"

#include "base/Cp1252.h"
#include "base/ErrorReportText.h"
#include "base/RaceTimerError.h"

#include <QFont>
#include <QMessageBox>

void MessageBoxErrorReport::report(const std::string& message) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          fromCp1252(errorReportText(message)));
}

RaceTimerApplication::RaceTimerApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The layout is drawn in pixels for these fonts; fontconfig knows the metric-compatible
    // Liberation fonts for Arial, Courier New and Times New Roman, but not this one.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

bool RaceTimerApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const RaceTimerError& e) {
        errorReport_->report(e.what());
        return true;
    }
}

void RaceTimerApplication::setErrorReport(ErrorReport* report) {
    errorReport_ = report ? report : &messageBox_;
}
