#include "recovery/RecoveryStore.h"

#include "base/WholeFile.h"
#include "reports/AtomicFileWriter.h"
#include "reports/InPlaceWrite.h"
#include "reports/TimeStampName.h"

#include <QDir>
#include <QFile>

#include <utility>

RecoveryStore::RecoveryStore(QString folder, const QString& applicationTitle, Writer writer)
    : folder_(std::move(folder)), title_(applicationTitle),
      fileName_(folder_ + QLatin1Char('/') + applicationTitle + QStringLiteral(".recovery")),
      writer_(writer ? std::move(writer) : Writer(writeFileAtomically)),
      worker_([this] { run(); }) {}

RecoveryStore::~RecoveryStore() {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

QString RecoveryStore::userDataDir() {
    return userDataFolder();
}

QString RecoveryStore::folderIn(const QString& dataDir) {
    return dataDir + QStringLiteral("/racetimer");
}

RecoveryStore::LockResult RecoveryStore::lock() {
    if (lock_.held())
        return LockResult::Locked;
    if (!QDir().mkpath(folder_))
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
    return std::move(file.bytes);
}

std::optional<QString> RecoveryStore::keepAside(const QDateTime& localTime) {
    const QString stem = folder_ + QLatin1Char('/') + title_ + QLatin1Char('-') +
                         QString::fromLatin1(timeStampName(localTime));
    for (int n = 1; n < 1000; ++n) {
        const QString name = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) +
                             QStringLiteral(".recovery");
        // An older copy of the same minute is never replaced, nor a symbolic link written
        // through.
        if (renameWithoutReplacing(fileName_, name))
            return name;
        if (!QFile::exists(name) && !isSymbolicLink(name))
            return std::nullopt;
    }
    return std::nullopt;
}

void RecoveryStore::setWriteListener(WriteListener listener) {
    // Only while no write runs: the worker reads the listener outside the lock.
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !writing_; });
    listener_ = std::move(listener);
}

void RecoveryStore::save(RecoverySnapshot snapshot) {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        pending_ = std::move(snapshot);
    }
    wake_.notify_one();
}

bool RecoveryStore::snapshotWaiting() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return pending_.has_value();
}

bool RecoveryStore::upToDate() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return !pending_ && !writing_ && lastWritten_;
}

void RecoveryStore::waitUntilWritten() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

bool RecoveryStore::remove() {
    std::unique_lock<std::mutex> lock(mutex_);
    pending_.reset();
    idle_.wait(lock, [this] { return !writing_; });
    // Still under the lock, so no write can start and bring the file back.
    return !QFile::exists(fileName_) || QFile::remove(fileName_);
}

void RecoveryStore::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_)
            return;
        RecoverySnapshot snapshot = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();

        const std::string bytes = recoveryFileBytes(snapshot);
        const bool written = QDir().mkpath(folder_) && writer_(fileName_, bytes);
        // Heard before the write counts as done, so a waiter sees its result.
        if (listener_)
            listener_(written);

        lock.lock();
        lastWritten_ = written;
        writing_ = false;
        idle_.notify_all();
    }
}
