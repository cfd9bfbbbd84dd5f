/*
 * Checks for the manual on disk anew at each call.
 */
#include "gui/HelpFile.h"

#include "base/ApplicationTitle.h"

#include <QFileInfo>

QString findHelpFile(const QString& executablePath) {
    const QString beside = changeFileExt(executablePath, QStringLiteral("-hilfe.html"));
    if (QFileInfo(beside).isFile())
        return beside;
    const QFileInfo installed(QFileInfo(executablePath).absolutePath() +
                              QStringLiteral("/../share/racetimer/") +
                              applicationTitle(executablePath) + QStringLiteral("-hilfe.html"));
    // For /opt/bin/x the installed path begins /opt/bin/../share; canonicalFilePath returns it as
    // /opt/share, with links resolved.
    return installed.isFile() ? installed.canonicalFilePath() : beside;
}
