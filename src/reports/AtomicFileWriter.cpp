#include "reports/AtomicFileWriter.h"

#include <QSaveFile>

bool WriteFileAtomically(const QString& fileName, std::string_view bytes) {
    QSaveFile file(fileName);
    // No direct-write fallback: writing in place could leave a half-written file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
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
