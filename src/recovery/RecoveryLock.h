#pragma once

#include <QString>

#include <cstdint>

// The operating system's part of crash recovery, one source file per system
// (platform/<os>/RecoveryLock_<os>.cpp). The model links it (racetimer_system_files): the recovery
// store needs the real lock, and the tests exercise it on real files.

// The folder for the user's program data: $XDG_DATA_HOME, or ~/.local/share when it is not set.
QString userDataFolder();

// Locks an open file (the system's file descriptor) without waiting: 0, or the system's error
// number, EWOULDBLOCK when another holds it.
using TryLockCall = int (*)(int handle);

// Puts tryLock in place of the system's lock call and returns the one it replaces: the tests use
// it to make the lock fail as a network folder may (ENOLCK). null brings back the system's.
TryLockCall replaceTryLock(TryLockCall tryLock);

// A lock held by an open file, not one told by the file's content: it ends with the process
// however the process ends, and a process id that a later boot gives to another program cannot
// keep it. Held until the object ends.
class RecoveryLock {
public:
    enum class Result {
        Locked,
        // Another process holds the lock on this file.
        HeldElsewhere,
        // The lock could not be made (folder not writable, no locks on a network folder, ...):
        // whether another process keeps the file is unknown.
        Failed,
    };

    RecoveryLock() = default;
    ~RecoveryLock();
    RecoveryLock(const RecoveryLock&) = delete;
    RecoveryLock& operator=(const RecoveryLock&) = delete;

    // Creates fileName when it is missing and locks it; the file itself stays when the lock
    // ends, so that no one locks a file just unlinked.
    Result take(const QString& fileName);
    bool held() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;
};
