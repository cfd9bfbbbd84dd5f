#include "app/ProtocolPanelCommands.h"
#include "app/RaceSession.h"
#include "base/ApplicationTitle.h"
#include "base/RaceTimerError.h"
#include "base/WallClock.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "gui/dialogs/HelpWindow.h"
#include "gui/dialogs/YesNoDialog.h"
#include "journal/RaceJournal.h"
#include "platform/SystemAutomation.h"
#include "platform/SystemBootId.h"
#include "platform/SystemRegistry.h"
#include "platform/SystemSerialLine.h"
#include "platform/SystemTickAlarm.h"
#include "platform/SystemTickCounter.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtScreenCursor.h"
#include "platform/qt/QtShell.h"
#include "recovery/RecoveryStore.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    RaceTimerApplication app(argc, argv);
    const QString exe = QCoreApplication::applicationFilePath();

    SystemTickCounter ticks;
    // Wakes race control at the planned starts from a real-time thread of its own; made before
    // the session, which holds it, and so ended after it.
    const auto alarm = makeSystemTickAlarm();
    SystemWallClock wallClock;
    QtShell shell;
    const auto registry = makeSystemRegistry();
    QtFileDialogs dialogs(nullptr);
    const auto serialLine = makeSystemSerialLine();
    HelpWindow help(nullptr);
    SystemBootId bootId;
    const auto automation = makeSystemAutomation(exe);
    QtScreenCursor cursor;
    // The question dialog is shown centred over the main window; it exists before the window
    // so that race control can hold it from the start.
    auto question = std::make_unique<YesNoDialog>(applicationTitle(exe), nullptr);
    // ~/.local/share/racetimer: the recovery file, and the user's own Word template.
    const QString dataFolder = RecoveryStore::folderIn(RecoveryStore::userDataDir());
    auto session = std::make_unique<RaceSession>(SessionServices{
        .ticks = ticks,
        .shell = shell,
        .help = help,
        .question = *question,
        .registry = *registry,
        .dialogs = dialogs,
        .serialLine = *serialLine,
        .executablePath = exe,
        .recoveryFolder = dataFolder,
        .bootId = &bootId,
        .automation = automation.get(),
        .cursor = &cursor,
        .dataFolder = dataFolder,
        .wallClock = &wallClock,
        .errorReport = &app.errorReport(),
        .alarm = alarm.get(),
    });
    RaceWindow& form = session->window();
    question->setParent(&form, question->windowFlags());
    dialogs.setOwner(&form);

    form.show();
    const int rc = QApplication::exec();

    // Release in reverse order: the dialogs, then the session with its shutdown sequence.
    question.reset();
    try {
        session->shutDown();
    } catch (const RaceTimerError& e) {
        app.errorReport().report(e.what());
    }
    // The journal's and the recovery file's writers end in a while of their own: a disk that
    // hangs (a network home gone away) must not keep the process, and with it the recovery
    // file's lock, for good.
    const std::vector<std::string> stillWriting = session->stopWriters(RaceJournal::kShutdownWait);
    for (const std::string& writer : stillWriting)
        std::fprintf(stderr,
                     "racetimer: %s: ein Schreibvorgang ist nach %lld s nicht fertig (hängt "
                     "der Datenträger?); das Programm endet ohne ihn\n",
                     writer.c_str(), static_cast<long long>(RaceJournal::kShutdownWait.count()));
    if (!stillWriting.empty() || session->commands().officeExportRunning()) {
        // A writer still in its write, or an office export that has not ended in its while (an
        // office that hangs in starting): the protocol and the settings are saved, and what
        // the threads still use must not be torn down under them. The process ends here; the
        // office runs on, and the bridge ends with its input.
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    session.reset();
    return rc;
}
