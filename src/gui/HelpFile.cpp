#include "gui/HelpFile.h"

#include "base/ApplicationTitle.h"

#include <QFileInfo>

QString FindHelpFile(const QString& executablePath) {
    const QString beside = ChangeFileExt(executablePath, QStringLiteral("-hilfe.html"));
    if (QFileInfo(beside).isFile())
        return beside;
    const QFileInfo installed(QFileInfo(executablePath).absolutePath() +
                              QStringLiteral("/../share/racetimer/") +
                              ApplicationTitle(executablePath) + QStringLiteral("-hilfe.html"));
    return installed.isFile() ? installed.canonicalFilePath() : beside;
}
