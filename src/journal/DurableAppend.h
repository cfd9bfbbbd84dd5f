#pragma once

#include <QString>

#include <functional>
#include <string_view>

// The operating system's part of the race journal, one source file per system
// (platform/<os>/DurableAppend_<os>.cpp). Linked into the model like the in-place write: the
// journal cannot do without it, and the tests exercise it on real files.

// The steps of an append that can fail. Each is the system's call unless one is given here: the
// tests put in one that fails as a failing disk would, or that looks at the file meanwhile. The
// handle is the system's file descriptor of the journal file.
struct AppendSteps {
    // Writes all bytes; false (errno set) when they were not all written.
    std::function<bool(int handle, std::string_view bytes)> write;
    // Flushes the file's data to the disk.
    std::function<bool(int handle)> sync;
    // Closes a handle of the file; some file systems report a failed write only here.
    std::function<bool(int handle)> close;
    // Flushes the folder that holds fileName, so that a new file's name is on the disk.
    std::function<bool(const QString& fileName)> syncFolder;
};

// What became of an append.
enum class AppendResult {
    // Everything is on the disk.
    Written,
    // The disk or the file system refused a step (full, not writable, gone, ...).
    Failed,
    // The name is taken by something that is no regular file (a FIFO, a device, a folder): it
    // is never written to, and opening it never waits.
    NotRegularFile,
    // The file, or the folder that holds it, is a symbolic link: never written through, and a
    // link that points nowhere never makes its target.
    SymbolicLink,
};

// Appends bytes to fileName, creating it when missing, for its owner only (0600, whatever the
// mask of new files); a file that is still empty gets header first, in the same write. Written
// only when everything is on the disk. Whatever step fails, the file is cut back to the length
// it had, so that the retry writes the line once and never after half a line. The file is
// locked for the append: a second program writing the same journal waits, so the header is
// written once and a cut never takes a line of the other's.
AppendResult appendDurably(const QString& fileName, std::string_view header, std::string_view bytes,
                           const AppendSteps& steps = {});
