#include "app/RaceSession.h"
#include "base/ApplicationTitle.h"
#include "base/RaceTimerError.h"
#include "base/WallClock.h"
#include "gui/ProtocolPanelCommands.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "gui/dialogs/HelpWindow.h"
#include "gui/dialogs/YesNoDialog.h"
#include "journal/RaceJournal.h"
#include "platform/SystemAutomation.h"
#include "platform/SystemBootId.h"
#include "platform/SystemSerialLine.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/FileRegistry.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtScreenCursor.h"
#include "platform/qt/QtShell.h"
#include "recovery/RecoveryStore.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    RaceTimerApplication app(argc, argv);
    const QString exe = QCoreApplication::applicationFilePath();

    SystemTickCounter ticks;
    SystemWallClock wallClock;
    QtShell shell;
    FileRegistry registry(FileRegistry::userConfigDir());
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
        ticks, shell, help, *question, registry, dialogs, *serialLine, exe, dataFolder, &bootId,
        automation.get(), &cursor, dataFolder, &wallClock, &app.errorReport()});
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
    if (session->commands().officeExportRunning()) {
        // An office export that has not ended in its while (an office that hangs in starting):
        // the protocol and the settings are saved, and what the export still uses must not be
        // torn down under it. The process ends here; the office runs on, and the bridge ends
        // with its input. The journal's last entries are on the disk first, as far as a
        // journal that writes at all gets there in its while.
        if (RaceJournal* journal = session->journal())
            journal->waitUntilWritten(RaceJournal::kShutdownWait);
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    session.reset();
    return rc;
}
