#include "base/files/InPlaceWrite.h"

#include "platform/linux/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool systemSync(int handle) {
    return ::fsync(handle) == 0;
}

std::atomic<FileSync> currentSync{systemSync};

// Some file systems cannot flush a folder at all and say so (shared folders of virtual machines,
// some FUSE ones): the rename is then as lasting as they make it, and a write is no failure.
bool folderCannotBeFlushed(int error) {
    return error == EINVAL || error == ENOTSUP;
}
} // namespace

FileSync replaceFileSync(FileSync sync) {
    return currentSync.exchange(sync ? sync : systemSync);
}

bool syncFile(int handle) {
    return currentSync.load()(handle);
}

bool syncFolderOf(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    errno = 0;
    const bool ok = syncFile(fd) || folderCannotBeFlushed(errno);
    return ::close(fd) == 0 && ok;
}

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
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, bytes) &&
              ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && syncFile(fd) &&
              ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(bytes.size());
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool makeOwnerOnlyFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QByteArray path =
        QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // From the top down: each missing folder is made, one that is there is passed.
    for (qsizetype end = path.indexOf('/', 1);; end = path.indexOf('/', end + 1)) {
        const QByteArray part = end < 0 ? path : path.left(end);
        if (::mkdir(part.constData(), S_IRWXU) == 0) {
            // The mask may have taken the owner's own bits; nobody else's are there to take.
            if (::lstat(part.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                return false;
            if ((st.st_mode & 07777) != S_IRWXU && ::chmod(part.constData(), S_IRWXU) != 0)
                return false;
        } else if (errno != EEXIST || ::stat(part.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return false;
        }
        if (end < 0)
            return true;
    }
}

bool restrictToOwner(int handle) {
    return ::fchmod(handle, S_IRUSR | S_IWUSR) == 0;
}

bool isSymbolicLink(const QString& fileName) {
    struct stat st {};
    return ::lstat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second name, made only where none is, then the first
    // goes.
    if (::link(source.constData(), target.constData()) != 0) {
        if (errno == EEXIST)
            return false;
        // Nor with hard links: the name is looked at first, leaving only a moment between.
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0 || errno != ENOENT)
            return false;
        return ::rename(source.constData(), target.constData()) == 0;
    }
    if (::unlink(source.constData()) != 0) {
        ::unlink(target.constData());
        return false;
    }
    return true;
}
