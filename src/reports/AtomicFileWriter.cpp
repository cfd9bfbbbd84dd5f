#include "reports/AtomicFileWriter.h"

#include "reports/InPlaceWrite.h"

#include <QFileInfo>
#include <QSaveFile>

bool writeFileAtomically(const QString& fileName, std::string_view bytes) {
    if (fileName.isEmpty())
        return false;
    QSaveFile file(fileName);
    // Qt's own direct-write fallback neither syncs nor checks the length; ours below does.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        // A link is written where it points, as the replace would have done.
        const QFileInfo target(fileName);
        const QString real = target.canonicalFilePath();
        return target.isFile() && !real.isEmpty() && folderRefusesNewFiles(real) &&
               writeInPlace(real, bytes);
    }
    const auto size = static_cast<qint64>(bytes.size());
    // QSaveFile (Qt 6.4) still commits after a short write or a failed flush of its buffer, which
    // would put a truncated file in place; so both are checked before the commit.
    if (file.write(bytes.data(), size) != size || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        // The destructor discards the temporary file.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
