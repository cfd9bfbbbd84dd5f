#include "reports/InPlaceWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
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
} // namespace

// The old bytes are written over before the file is cut to the new length, so a full disk shows
// up as an error before anything is cut.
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
