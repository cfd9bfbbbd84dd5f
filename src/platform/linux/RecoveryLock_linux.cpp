#include "recovery/RecoveryLock.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString userDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

RecoveryLock::~RecoveryLock() {
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
}

RecoveryLock::Result RecoveryLock::take(const QString& fileName) {
    if (handle_ != -1)
        return Result::Locked;
    // Not inherited, so an office program started from here and left open does not keep it.
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    handle_ = fd;
    return Result::Locked;
}
