#include "app/ApplicationTitle.h"
#include "app/FileRegistry.h"
#include "app/HelpWindow.h"
#include "app/QtFileDialogs.h"
#include "app/QtShell.h"
#include "app/RaceTimerApplication.h"
#include "app/RaceTimerError.h"
#include "app/RecoveryStore.h"
#include "app/SystemBootId.h"
#include "app/TFDlgYesNo.h"
#include "app/TFormMain.h"
#include "barrier/SystemSerialLine.h"
#include "reports/QtScreenCursor.h"
#include "reports/SystemAutomation.h"
#include "timing/SystemTickCounter.h"

#include <memory>

int main(int argc, char** argv) {
    RaceTimerApplication app(argc, argv);
    const QString exe = QCoreApplication::applicationFilePath();

    SystemTickCounter ticks;
    QtShell shell;
    FileRegistry registry(FileRegistry::userConfigDir());
    QtFileDialogs dialogs(nullptr);
    const auto serialLine = MakeSystemSerialLine();
    HelpWindow help(nullptr);
    SystemBootId bootId;
    const auto automation = MakeSystemAutomation(exe);
    QtScreenCursor cursor;
    // The question dialog is shown centred over the main window; it exists before the window
    // so that race control can hold it from the start.
    auto question = std::make_unique<TFDlgYesNo>(ApplicationTitle(exe), nullptr);
    // ~/.local/share/racetimer: the recovery file, and the user's own Word template.
    const QString dataFolder = RecoveryStore::folderIn(RecoveryStore::userDataDir());
    auto form = std::make_unique<TFormMain>(
        FormServices{ticks, shell, help, *question, registry, dialogs, *serialLine, exe, dataFolder,
                     &bootId, automation.get(), &cursor, dataFolder});
    question->setParent(form.get(), question->windowFlags());
    dialogs.setOwner(form.get());

    form->show();
    const int rc = QApplication::exec();

    // Release in reverse order: the dialogs, then the main window with its shutdown sequence.
    question.reset();
    try {
        form->FormDestroy();
    } catch (const RaceTimerError& e) {
        RaceTimerApplication::reportError(e.what());
    }
    form.reset();
    return rc;
}
