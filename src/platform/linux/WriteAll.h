#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <unistd.h>

// Writes every byte, going on after a signal and after a short write; false on the first
// failure (errno tells why) or when the file takes no more bytes.
inline bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
