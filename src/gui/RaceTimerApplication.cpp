#include "gui/RaceTimerApplication.h"

#include "base/ErrorReportText.h"
#include "base/RaceTimerError.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>

void MessageBoxErrorReport::report(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    QString::fromStdString(errorReportText(message)), QMessageBox::Ok,
                    QApplication::activeWindow());
    // The message may quote a cell or a file name: shown as it is, never as markup or links.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

namespace {
// Settings that must be in place before the connection to the display opens.
int& beforeTheDisplayOpens(int& argc) {
    // The clocks repaint a few small cells every screen frame. Handed over in shared memory,
    // every such repaint waits for the X server's completion event, two thread wake-ups a
    // frame; sent over the connection instead they cost the program and the X server about a
    // fifth less CPU (measured on Xvfb). A setting of the user's own stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    return argc;
}
} // namespace

RaceTimerApplication::RaceTimerApplication(int& argc, char** argv)
    : QApplication(beforeTheDisplayOpens(argc), argv) {
    // The layout is drawn in pixels for these fonts; fontconfig knows the metric-compatible
    // Liberation fonts for Arial, Courier New and Times New Roman, but not this one.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    qtTextsGerman_ = qtTexts_.load(qtTranslationFile()) && installTranslator(&qtTexts_);
}

QString RaceTimerApplication::qtTranslationFile() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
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
