/*
 * Reads a file in blocks after checking its kind and size, and reports each outcome in a WholeFile
 * instead of throwing. The checks run on the name before opening and again on the open file,
 * because the file can change in between. Bytes are handed back only after a complete read; every
 * failure returns a fresh result with a reason and no bytes.
 */
#include "base/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>

namespace {
WholeFile refused(WholeFile::Status status) {
    WholeFile result;
    result.status = status;
    result.reason = status == WholeFile::Status::NotAFile
                        ? "Die Datei ist keine gewöhnliche Datei (sondern ein Ordner, ein "
                          "Gerät oder eine Pipe) und wird nicht gelesen"
                        : "Die Datei ist größer als 16 MiB und wird nicht gelesen";
    return result;
}

// The status stays at its default, Unreadable.
WholeFile unreadable(const std::string& reason) {
    WholeFile result;
    result.reason = reason;
    return result;
}
} // namespace

WholeFile readWholeFile(const QString& fileName) {
    const QFileInfo info(fileName);
    // Only what was checked is opened: opening a FIFO waits for a writer, a device may never end.
    if (!info.exists())
        return unreadable(std::strerror(ENOENT));
    if (!info.isFile())
        return refused(WholeFile::Status::NotAFile);
    // A file of exactly the limit is still read.
    if (info.size() > kWholeFileLimit)
        return refused(WholeFile::Status::TooLarge);

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString().toStdString());
    // Replaced by something else since the check.
    if (file.isSequential())
        return refused(WholeFile::Status::NotAFile);

    WholeFile result;
    // The size checked above bounds this reservation; it is only a hint, as the loop reads to the
    // real end.
    result.bytes.reserve(static_cast<std::size_t>(info.size()));
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const qint64 n = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0)
            return unreadable(file.errorString().toStdString());
        // Zero marks the end of the file, while an error is negative and has been handled above.
        if (n == 0)
            break;
        // Grown since the check.
        if (static_cast<qint64>(result.bytes.size()) + n > kWholeFileLimit)
            return refused(WholeFile::Status::TooLarge);
        result.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    result.status = WholeFile::Status::Read;
    return result;
}
