#pragma once

#include "base/BackgroundWriter.h"
#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryLock.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Keeps the recovery file "<folder>/<title>.recovery" up to date off the user-interface thread.
// save() only hands a snapshot over; a worker thread writes it, replacing the file atomically.
// Snapshots that arrive while a write runs wait in a single slot, where a newer one replaces an
// older one, so the file always gets the newest protocol and never falls behind by more than one
// write. A snapshot whose write failed is tried again, once a second and at once when a newer one
// comes in its place, so the file catches up when the disk comes back, without a next command.
// The file is for the user alone (0600, also when it replaces a wider one), and so are the
// folders made for it (0700).
class RecoveryStore {
public:
    using Writer = std::function<bool(const QString& fileName, std::string_view bytes)>;
    // Called on the worker thread after every write with its result.
    using WriteListener = BackgroundWriter::WriteListener;

    // HeldElsewhere: another running copy of the program with the same title keeps this file.
    // Failed: writes will fail as well.
    using LockResult = RecoveryLock::Result;

    // writer defaults to writeOwnerOnlyFileAtomically. retryPause: how long a failed snapshot
    // waits before it is tried again.
    RecoveryStore(QString folder, const QString& applicationTitle, Writer writer = {},
                  std::chrono::milliseconds retryPause = std::chrono::seconds(1));
    // Writes what is still waiting, then ends the worker, however long it takes unless stop()
    // saw it end; the file stays.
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
    // Whether a snapshot waits behind a running write, or to be tried again after a failure.
    bool snapshotWaiting() const;
    // Blocks until no snapshot waits and no write runs, or until the one that waits failed and
    // waits for its retry.
    void waitUntilWritten();
    // The same, for at most bound; false when it ran out.
    bool waitUntilWritten(std::chrono::milliseconds bound);
    // Whether every snapshot handed over is on the disk: none waits, none is being written and
    // the last write succeeded.
    bool upToDate() const;
    // Drops a waiting snapshot, waits at most bound for a write that runs (a disk that hangs),
    // then removes the file. True when the file is gone; false too when the write did not end
    // in time, and then the file stays as that write leaves it.
    bool remove(std::chrono::milliseconds bound);
    // The program's end: a snapshot that waits gets one try, and the worker ends, within bound.
    // False when it is still in a write (a disk that hangs): then the store must stay as it is
    // until the process ends.
    bool stop(std::chrono::milliseconds bound);

private:
    bool write(const RecoverySnapshot& snapshot) const;

    QString folder_;
    QString title_;
    QString fileName_;
    Writer writer_;
    RecoveryLock lock_;
    // Last: its thread uses the members above until it has ended.
    BackgroundWriter worker_;
};
