#pragma once

#include <QString>

#include <string>

// What reading a whole file gave.
struct WholeFile {
    enum class Status {
        Read,
        // Missing, or the system refused to open or read it; reason is the system's text.
        Unreadable,
        // A folder, a device, a FIFO or a socket: never opened, so nothing can block or run on.
        NotAFile,
        // Larger than kWholeFileLimit.
        TooLarge,
    };

    Status status = Status::Unreadable;
    std::string bytes;
    // Empty when read: the system's error, or for NotAFile and TooLarge a German
    // sentence without its full stop that ends before the file's name.
    std::string reason;

    bool read() const { return status == Status::Read; }
};

// Far above any file the program reads (a protocol row is about 50 bytes), far below what the
// program can hold.
constexpr qint64 kWholeFileLimit = 16 * 1024 * 1024;

// Reads a regular file (a link to one counts) of at most kWholeFileLimit bytes whole. The kind and
// the size are checked before the file is opened.
WholeFile readWholeFile(const QString& fileName);
