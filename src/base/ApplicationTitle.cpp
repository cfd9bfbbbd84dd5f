/*
 * Cuts paths apart purely as text: both functions find the dot through extensionDot, which uses
 * nameStart to keep dots in folder names out of it.
 */
#include "base/ApplicationTitle.h"

#include <algorithm>

namespace {
qsizetype nameStart(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash + 1;
}

// Position of the last extension's dot within the file name, or -1.
qsizetype extensionDot(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // In "C:/a.b/run" the dot is at 4 and the name starts at 7, so there is no extension.
    return dot < nameStart(path) ? -1 : dot;
}
} // namespace

QString applicationTitle(const QString& executablePath) {
    const qsizetype start = nameStart(executablePath);
    const qsizetype dot = extensionDot(executablePath);
    return executablePath.mid(start, dot < 0 ? -1 : dot - start);
}

QString changeFileExt(const QString& path, const QString& ext) {
    const qsizetype dot = extensionDot(path);
    return (dot < 0 ? path : path.left(dot)) + ext;
}
