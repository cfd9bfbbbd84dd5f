#include "gui/RaceTimerApplication.h"

#include "base/Cp1252.h"
#include "base/ErrorReportText.h"
#include "base/RaceTimerError.h"

#include <QFont>
#include <QMessageBox>

namespace {
RaceTimerApplication::ErrorShower& shower() {
    static RaceTimerApplication::ErrorShower instance;
    return instance;
}
} // namespace

RaceTimerApplication::RaceTimerApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The layout is drawn in pixels for these fonts; fontconfig knows the metric-compatible
    // Liberation fonts for Arial, Courier New and Times New Roman, but not this one.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

bool RaceTimerApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const RaceTimerError& e) {
        reportError(e.what());
        return true;
    }
}

void RaceTimerApplication::reportError(const std::string& message) {
    const std::string text = ErrorReportText(message);
    if (shower()) {
        shower()(text);
        return;
    }
    QMessageBox::critical(activeWindow(), applicationName(), FromCp1252(text));
}

void RaceTimerApplication::setErrorShower(ErrorShower s) {
    shower() = std::move(s);
}
