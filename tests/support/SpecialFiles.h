#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files a reader must refuse rather than read: a FIFO, a file just above a size limit.

inline void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Holes only: the size costs no disk.
inline void makeSparseFile(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_TRUE(file.resize(size));
}

// Calls read() on a thread of its own and returns what it returned (or raised). A reader that
// opens a FIFO waits for a writer for good: after a bounded wait the test fails, and a writer
// that writes nothing lets the reader go on, so the test ends either way.
template <class Read> auto readWithoutHanging(const QString& path, Read read) -> decltype(read()) {
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the reader blocked on " << path.toStdString();
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    return result.get();
}
