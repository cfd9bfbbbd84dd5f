#include "platform/SystemAutomation.h"

#include "platform/linux/LibreOfficeAutomation.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <unistd.h>

QString officePipeName() {
    // Another local user who could guess the name could open the pipe first and be handed the
    // protocol; 64 random bits leave nothing to guess.
    return QStringLiteral("racetimer_office_%1_%2")
        .arg(getuid())
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

std::unique_ptr<AutomationFactory> makeSystemAutomation(const QString& executablePath) {
    LibreOfficeOptions options;
    // Debian's python3-uno belongs to the system interpreter, not to one found first on PATH.
    const QString systemPython = QStringLiteral("/usr/bin/python3");
    options.python = QFileInfo::exists(systemPython) ? systemPython : QStringLiteral("python3");
    // Beside the program in a build folder; an installed program keeps it with its data.
    const QString folder = QFileInfo(executablePath).absolutePath();
    options.bridgeScript = folder + QStringLiteral("/uno_bridge.py");
    const QString installed = folder + QStringLiteral("/../share/racetimer/uno_bridge.py");
    if (!QFileInfo::exists(options.bridgeScript) && QFileInfo::exists(installed))
        options.bridgeScript = QFileInfo(installed).canonicalFilePath();
    // One office per run, so the spreadsheet of an earlier export counts as running.
    options.pipeName = officePipeName();
    return std::make_unique<LibreOfficeAutomation>(options);
}
