#include "base/files/AtomicFileWriter.h"

#include "base/files/InPlaceWrite.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {
enum class Links { Follow, Refuse };
enum class Access { AsBefore, OwnerOnly };

bool writeAtomically(const QString& fileName, std::string_view bytes, Links links,
                     Access access = Access::AsBefore) {
    if (fileName.isEmpty())
        return false;
    const bool refuse = links == Links::Refuse;
    if (refuse && isSymbolicLink(fileName))
        return false;
    QSaveFile file(fileName);
    // Qt's own direct-write fallback neither syncs nor checks the length; ours below does.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        const QFileInfo target(fileName);
        // A link is written where it points, as the replace would have done.
        const QString real = refuse ? target.absoluteFilePath() : target.canonicalFilePath();
        return target.isFile() && !real.isEmpty() && folderRefusesNewFiles(real) &&
               writeInPlace(real, bytes);
    }
    // QSaveFile follows a link it finds at open; one that came since the check above is caught
    // here, and one that comes later is replaced by the rename, not written through.
    if (refuse && isSymbolicLink(fileName)) {
        file.cancelWriting();
        return false;
    }
    // QSaveFile gives the new file the old one's mode, or the default one masked. A file system
    // without modes refuses the change; its files are then as open as it makes them, and the
    // file is written all the same: a race without its recovery file would be worse.
    if (access == Access::OwnerOnly)
        (void)restrictToOwner(file.handle());
    const auto size = static_cast<qint64>(bytes.size());
    // QSaveFile (Qt 6.4) still commits after a short write or a failed flush of its buffer, which
    // would put a truncated file in place, and its commit ignores a failed flush to the disk, which
    // would put a file in place that is not on the disk; so all three are checked before it.
    if (file.write(bytes.data(), size) != size || !file.flush() ||
        file.error() != QFileDevice::NoError || !syncFile(file.handle())) {
        // The destructor discards the temporary file.
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // The new name is in the folder of the file that was written: a link's target's.
    const QString written = refuse ? fileName : QFileInfo(fileName).canonicalFilePath();
    return syncFolderOf(written.isEmpty() ? fileName : written);
}
} // namespace

bool writeFileAtomically(const QString& fileName, std::string_view bytes) {
    return writeAtomically(fileName, bytes, Links::Follow);
}

bool writeOwnerOnlyFileAtomically(const QString& fileName, std::string_view bytes) {
    return writeAtomically(fileName, bytes, Links::Follow, Access::OwnerOnly);
}

bool writeFileAtomicallyRefusingLinks(const QString& fileName, std::string_view bytes) {
    return writeAtomically(fileName, bytes, Links::Refuse);
}

bool writeOwnerOnlyFileAtomicallyRefusingLinks(const QString& fileName, std::string_view bytes) {
    return writeAtomically(fileName, bytes, Links::Refuse, Access::OwnerOnly);
}
