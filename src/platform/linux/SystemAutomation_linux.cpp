#include "platform/SystemAutomation.h"

#include "platform/linux/LibreOfficeAutomation.h"

#include <QFileInfo>

#include <unistd.h>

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
    // One office per user, so the spreadsheet of an earlier export counts as running.
    options.pipeName = QStringLiteral("racetimer_office_%1").arg(getuid());
    return std::make_unique<LibreOfficeAutomation>(options);
}
