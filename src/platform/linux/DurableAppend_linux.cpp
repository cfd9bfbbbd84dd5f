#include "journal/DurableAppend.h"

#include "base/files/InPlaceWrite.h"
#include "platform/linux/WriteAll.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// fdatasync, not fsync: it flushes the data and the file's new length (without which the data
// could not be read back) and skips only the times of access and change, which nobody needs
// after a crash; it costs one flush of the disk's cache less per entry.
bool systemSync(int handle) {
    return ::fdatasync(handle) == 0;
}

bool systemClose(int handle) {
    return ::close(handle) == 0;
}

// Waits for the lock. A file system without locks (ENOLCK) still gets the entry: a journal
// kept alone, unlocked, is worth more than none.
void lockFile(int handle) {
    while (::flock(handle, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Closes its descriptor when it goes.
class Handle {
public:
    explicit Handle(int fd) : fd_(fd) {}
    ~Handle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// What a name that could not be opened is, as far as it tells why: a link or no regular file is
// refused for good, anything else is a failure of the moment.
AppendResult refusalOf(int folder, const char* name) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return AppendResult::Failed;
    if (S_ISLNK(st.st_mode))
        return AppendResult::SymbolicLink;
    return S_ISREG(st.st_mode) ? AppendResult::Failed : AppendResult::NotRegularFile;
}

// Opens the journal file in its folder for appending, creating it when missing. Never through
// a link (O_NOFOLLOW; with O_EXCL a link, one pointing nowhere too, is never created through),
// never waiting (O_NONBLOCK: a FIFO without a reader fails at once instead of blocking the
// thread for good); a name that is no regular file is not even opened. created tells whether
// this call made the file.
int openForAppend(int folder, const char* name, bool& created, AppendResult& refusal) {
    constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    refusal = AppendResult::Failed;
    // A file removed between the two opens is made again, a few times at most.
    for (int tries = 0; tries < 3; ++tries) {
        int fd = ::openat(folder, name, flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        refusal = refusalOf(folder, name);
        if (refusal != AppendResult::Failed)
            return -1;
        fd = ::openat(folder, name, flags);
        if (fd >= 0)
            return fd;
        if (errno != ENOENT) {
            refusal = refusalOf(folder, name);
            return -1;
        }
    }
    return -1;
}
} // namespace

AppendResult appendDurably(const QString& fileName, std::string_view header, std::string_view bytes,
                           const AppendSteps& steps) {
    const auto write = steps.write ? steps.write : writeAll;
    const auto sync = steps.sync ? steps.sync : systemSync;
    const auto close = steps.close ? steps.close : systemClose;
    const auto syncFolder = steps.syncFolder ? steps.syncFolder : syncFolderOf;

    const QFileInfo info(fileName);
    const QByteArray folderName = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    // The folder itself is no link either (the folders above it may be); the file is opened in
    // the folder that was checked.
    const Handle folder(
        ::open(folderName.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return refusalOf(AT_FDCWD, folderName.constData()) == AppendResult::SymbolicLink
                   ? AppendResult::SymbolicLink
                   : AppendResult::Failed;
    bool created = false;
    AppendResult refusal = AppendResult::Failed;
    const int fd = openForAppend(folder.get(), name.constData(), created, refusal);
    if (fd < 0)
        return refusal;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return AppendResult::NotRegularFile;
    }
    // For the owner only, with what the mask of new files took from the mode given back. A file
    // system without modes refuses that, and the file is no wider than 0600 all the same. A
    // file that was there keeps its mode: its owner may have opened it to others on purpose.
    if (created)
        (void)::fchmod(fd, S_IRUSR | S_IWUSR);
    // The writes below wait for the disk as they should.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return AppendResult::Failed;
    }
    // Held until the last handle closes: the length read below stays the file's end, and no
    // other program's line comes between it and the cut.
    lockFile(fd);
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return AppendResult::Failed;
    }
    const off_t before = st.st_size;
    const bool fresh = before == 0;
    std::string all;
    if (fresh)
        all.append(header);
    all.append(bytes);
    bool ok = write(fd, all) && sync(fd) && (!fresh || syncFolder(fileName));
    if (ok) {
        // Some file systems (NFS) report a write that failed on the server only when a handle
        // closes. A second handle is closed for that, so the file is still open, and locked, to
        // be cut.
        const int check = ::dup(fd);
        ok = check >= 0 && close(check);
    }
    if (!ok) {
        // Whatever step failed, the entry does not count: the retry writes it once more, so no
        // byte of it may stay.
        if (::ftruncate(fd, before) == 0)
            (void)::fdatasync(fd);
    }
    // The entry is on the disk and checked; a failure of this last close tells nothing more.
    (void)::close(fd);
    return ok ? AppendResult::Written : AppendResult::Failed;
}
