#include "journal/DurableAppend.h"

#include "platform/linux/WriteAll_linux.h"
#include "reports/InPlaceWrite.h"

#include <QFile>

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
} // namespace

bool appendDurably(const QString& fileName, std::string_view header, std::string_view bytes,
                   const AppendSteps& steps) {
    const auto write = steps.write ? steps.write : writeAll;
    const auto sync = steps.sync ? steps.sync : systemSync;
    const auto close = steps.close ? steps.close : systemClose;
    const auto syncFolder = steps.syncFolder ? steps.syncFolder : syncFolderOf;

    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Held until the last handle closes: the length read below stays the file's end, and no
    // other program's line comes between it and the cut.
    lockFile(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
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
    return ok;
}
