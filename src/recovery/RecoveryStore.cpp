/*
 * Keeps one recovery file in a folder, under a lock, and hands its writing to a background worker.
 * save queues a snapshot, and the worker's job turns it into bytes and writes them, so the caller
 * does not wait for the disk. Reading and setting aside act on the file directly, while removal
 * goes through the worker so that it cannot cross a write.
 */
#include "recovery/RecoveryStore.h"

#include "base/WholeFile.h"
#include "base/files/AtomicFileWriter.h"
#include "base/files/InPlaceWrite.h"
#include "base/files/TimeStampName.h"

#include <QFile>

#include <utility>

// fileName_ is built from the member because the parameter has been moved from, so folder_ must be
// declared before it. An empty writer is replaced by the atomic one.
RecoveryStore::RecoveryStore(QString folder, const QString& applicationTitle, Writer writer,
                             std::chrono::milliseconds retryPause)
    : folder_(std::move(folder)), title_(applicationTitle),
      fileName_(folder_ + QLatin1Char('/') + applicationTitle + QStringLiteral(".recovery")),
      writer_(writer ? std::move(writer) : Writer(writeOwnerOnlyFileAtomically)),
      worker_(BackgroundWriter::Policy::LatestOnly, retryPause) {}

RecoveryStore::~RecoveryStore() = default;

QString RecoveryStore::userDataDir() {
    return userDataFolder();
}

QString RecoveryStore::folderIn(const QString& dataDir) {
    return dataDir + QStringLiteral("/racetimer");
}

// The folder is made first because the lock file lies in it. The lock has a file of its own, as
// keepAside renames the recovery file and remove deletes it.
RecoveryStore::LockResult RecoveryStore::lock() {
    if (lock_.held())
        return LockResult::Locked;
    if (!makeOwnerOnlyFolder(folder_))
        return LockResult::Failed;
    return lock_.take(fileName_ + QStringLiteral(".lock"));
}

bool RecoveryStore::exists() const {
    return QFile::exists(fileName_);
}

std::optional<std::string> RecoveryStore::read() const {
    WholeFile file = readWholeFile(fileName_);
    if (!file.read())
        return std::nullopt;
    // The move is needed: a member of a local object would otherwise be copied.
    return std::move(file.bytes);
}

std::optional<QString> RecoveryStore::keepAside(const QDateTime& localTime) {
    const QString stem = folder_ + QLatin1Char('/') + title_ + QLatin1Char('-') +
                         QString::fromLatin1(timeStampName(localTime));
    // The first try has no number, the next end in -2, -3 and so on up to -999.
    for (int n = 1; n < 1000; ++n) {
        const QString name = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) +
                             QStringLiteral(".recovery");
        // An older copy of the same minute is never replaced, nor a symbolic link written
        // through.
        if (renameWithoutReplacing(fileName_, name))
            return name;
        // The name is free, so the rename failed for another reason and further names would not
        // help. QFile::exists is false for a link whose target is gone, hence the second test.
        if (!QFile::exists(name) && !isSymbolicLink(name))
            return std::nullopt;
    }
    return std::nullopt;
}

void RecoveryStore::setWriteListener(WriteListener listener) {
    worker_.setWriteListener(std::move(listener));
}

void RecoveryStore::save(RecoverySnapshot snapshot) {
    // The job holds this, so the worker must have ended before the members that write uses are
    // gone.
    worker_.put([this, snapshot = std::move(snapshot)] { return write(snapshot); });
}

bool RecoveryStore::snapshotWaiting() const {
    return worker_.waiting() > 0;
}

bool RecoveryStore::upToDate() const {
    return worker_.upToDate();
}

void RecoveryStore::waitUntilWritten() {
    worker_.waitUntilWritten();
}

bool RecoveryStore::waitUntilWritten(std::chrono::milliseconds bound) {
    return worker_.waitUntilWritten(bound);
}

bool RecoveryStore::remove(std::chrono::milliseconds bound) {
    // Stays false when the action does not run; a file that is already missing counts as removed.
    bool removed = false;
    // No write can start and bring the file back meanwhile.
    worker_.dropWaiting(bound,
                        [&] { removed = !QFile::exists(fileName_) || QFile::remove(fileName_); });
    return removed;
}

bool RecoveryStore::write(const RecoverySnapshot& snapshot) const {
    const std::string bytes = recoveryFileBytes(snapshot);
    // The folder is made again if it has gone since the last write; without it the writer is not
    // called.
    return makeOwnerOnlyFolder(folder_) && writer_(fileName_, bytes);
}

bool RecoveryStore::stop(std::chrono::milliseconds bound) {
    return worker_.stop(bound);
}
