#include "reports/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Whether the folder of fileName refuses new files for lack of permission, so that no
// temporary file can be put beside the target. Other causes (folder missing, disk full) are no
// reason to write in place.
bool folderRefusesNewFiles(const QString& fileName) {
    const QByteArray pattern =
        QFile::encodeName(QFileInfo(fileName).absolutePath() + QStringLiteral("/.rt-probe-XXXXXX"));
    std::string name(pattern.constData(), static_cast<std::size_t>(pattern.size()));
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Overwrites an existing regular file in place. The old bytes are written over before the file
// is cut to the new length, so a full disk shows up as an error before anything is cut.
bool writeInPlace(const QString& fileName, std::string_view bytes) {
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, bytes) &&
              ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0 &&
              ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(bytes.size());
    ok = ::close(fd) == 0 && ok;
    return ok;
}
} // namespace

bool WriteFileAtomically(const QString& fileName, std::string_view bytes) {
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
