#include "journal/DurableAppend.h"

#include "platform/linux/WriteAll_linux.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new file's name is on the disk only once its folder is.
bool syncFolderOf(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}
} // namespace

// fdatasync, not fsync: it flushes the data and the file's new length (without which the data
// could not be read back) and skips only the times of access and change, which nobody needs
// after a crash; it costs one flush of the disk's cache less per entry.
bool appendDurably(const QString& fileName, std::string_view header, std::string_view bytes) {
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t before = st.st_size;
    const bool fresh = ok && before == 0;
    if (ok) {
        std::string all;
        if (fresh)
            all.append(header);
        all.append(bytes);
        ok = writeAll(fd, all);
        if (!ok) {
            // Half a line would be followed by the whole one at the next try.
            (void)::ftruncate(fd, before);
        }
        ok = ok && ::fdatasync(fd) == 0;
    }
    ok = ::close(fd) == 0 && ok;
    return ok && (!fresh || syncFolderOf(fileName));
}
