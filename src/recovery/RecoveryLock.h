#pragma once

#include <QString>

#include <cstdint>

// The operating system's part of crash recovery, one source file per system
// (platform/<os>/RecoveryLock_<os>.cpp). It is compiled into the model: the recovery store needs
// the real lock, and the tests exercise it on real files.

// The folder for the user's program data: $XDG_DATA_HOME, or ~/.local/share when it is not set.
QString userDataFolder();

// A lock held by an open file, not one told by the file's content: it ends with the process
// however the process ends, and a process id that a later boot gives to another program cannot
// keep it. Held until the object ends.
class RecoveryLock {
public:
    enum class Result {
        Locked,
        // Another process holds the lock on this file.
        HeldElsewhere,
        // The lock could not be made (folder not writable, ...).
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
