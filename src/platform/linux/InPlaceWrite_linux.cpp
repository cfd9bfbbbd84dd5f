#include "reports/InPlaceWrite.h"

#include "platform/linux/WriteAll_linux.h"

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
