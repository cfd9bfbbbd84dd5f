/*
 * Holds an exclusive flock on a file for as long as a RecoveryLock keeps its descriptor open; the
 * destructor closes it. The lock call goes through an atomic function pointer, which can be
 * exchanged at run time.
 */
#include "recovery/RecoveryLock.h"

#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int systemTryLock(int handle) {
    return ::flock(handle, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

std::atomic<TryLockCall> currentTryLock{systemTryLock};
} // namespace

TryLockCall replaceTryLock(TryLockCall tryLock) {
    // Null puts systemTryLock back. The function replaced is returned, so a caller can reinstate
    // it.
    return currentTryLock.exchange(tryLock ? tryLock : systemTryLock);
}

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
    if (const int error = currentTryLock.load()(fd); error != 0) {
        ::close(fd);
        // EWOULDBLOCK is flock's answer when another open descriptor holds the lock; other errors
        // say nothing about a holder.
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    handle_ = fd;
    return Result::Locked;
}
