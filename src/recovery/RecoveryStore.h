#pragma once

#include "base/BackgroundWriter.h"
#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryLock.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Keeps the recovery file "<folder>/<title>.recovery" up to date off the user-interface thread.
// save() only hands a snapshot over; a worker thread writes it, replacing the file atomically.
// Snapshots that arrive while a write runs wait in a single slot, where a newer one replaces an
// older one, so the file always gets the newest protocol and never falls behind by more than one
// write. A failed write is not retried on its own: the next snapshot writes again.
class RecoveryStore {
public:
    using Writer = std::function<bool(const QString& fileName, std::string_view bytes)>;
    // Called on the worker thread after every write with its result.
    using WriteListener = BackgroundWriter::WriteListener;

    // HeldElsewhere: another running copy of the program with the same title keeps this file.
    // Failed: writes will fail as well.
    using LockResult = RecoveryLock::Result;

    // writer defaults to writeFileAtomically.
    RecoveryStore(QString folder, const QString& applicationTitle, Writer writer = {});
    // Writes what is still waiting, then ends the worker; the file stays.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // $XDG_DATA_HOME, or ~/.local/share when it is not set.
    static QString userDataDir();
    // The program's folder in a data folder.
    static QString folderIn(const QString& dataDir);

    const QString& fileName() const { return fileName_; }

    // Taken once at start-up, held until the store ends. The system drops the lock of a process
    // that ends in any way, so a crash or a power cut never leaves it taken.
    LockResult lock();

    bool exists() const;
    // The file's bytes; empty when it cannot be read, is no regular file or is too large to be a
    // recovery file (readWholeFile).
    std::optional<std::string> read() const;
    // Renames the file to "<title>-yyyy-mm-dd-hh-mm.recovery" of the given local time (with
    // "-2", "-3", ... appended when that name is taken) and returns the new path; empty when the
    // rename fails, in which case the file stays where it was.
    std::optional<QString> keepAside(const QDateTime& localTime);

    void setWriteListener(WriteListener listener);
    void save(RecoverySnapshot snapshot);
    // Whether a snapshot waits behind a running write.
    bool snapshotWaiting() const;
    // Blocks until no snapshot waits and no write runs.
    void waitUntilWritten();
    // Whether every snapshot handed over is on the disk: none waits, none is being written and
    // the last write succeeded.
    bool upToDate() const;
    // Drops a waiting snapshot, waits for a write that runs, then removes the file. True when
    // the file is gone.
    bool remove();

private:
    bool write(const RecoverySnapshot& snapshot) const;

    QString folder_;
    QString title_;
    QString fileName_;
    Writer writer_;
    RecoveryLock lock_;
    // Last: its thread uses the members above until it has ended.
    BackgroundWriter worker_{BackgroundWriter::Policy::LatestOnly};
};
