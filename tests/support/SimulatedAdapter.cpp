/*
 * Plays the world around a simulated serial adapter: it maps a page shared through a control file,
 * sets the input lines and the plugged state there, and reads back what the device's holder left
 * in it. A change goes into the page's atomic fields first; then a sequence number is raised and
 * the threads waiting on it are woken. Some of what a holder leaves can outlast it, so the output
 * lines, exclusive use and waiters are read together with a file lock that shows whether the
 * device is held.
 */
#include "support/SimulatedAdapter.h"

#include "support/simadapter/SimAdapterPage.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {
[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error("simulated adapter " + path + ": " + what + ": " +
                             std::strerror(error));
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A new file put in place at once: a program that still holds the old one keeps its own page
// instead of finding a half-written one.
void layOut(const std::string& path) {
    // Beside the target, so the rename stays within one file system; the process id keeps two
    // processes from sharing a temporary file.
    const std::string temp = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot create", temp, errno);
    std::vector<unsigned char> page(SimAdapterPage::kSize, 0);
    SimAdapterPage fresh{};
    fresh.magic.store(SimAdapterPage::kMagic);
    fresh.version.store(SimAdapterPage::kVersion);
    fresh.generation.store(1);
    std::memcpy(page.data(), &fresh, sizeof fresh);
    const bool written = writeAll(fd, page.data(), page.size());
    const int e = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = written ? errno : e;
        ::unlink(temp.c_str());
        fail("cannot write", path, error);
    }
}

void wakeAll(SimAdapterPage* page) {
    // Callers change the page before this. A thread that read the old number and only then starts
    // its futex wait is refused by the kernel, so it cannot sleep through the change.
    page->sequence.fetch_add(1);
    // Not the private futex: the waiter is usually in another process.
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&page->sequence), FUTEX_WAKE, INT_MAX,
              nullptr, nullptr, 0);
}
} // namespace

SimulatedAdapter::SimulatedAdapter(std::string controlFile, Mode mode)
    : path_(std::move(controlFile)) {
    if (mode == Mode::Create)
        layOut(path_);
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open", path_, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(SimAdapterPage::kSize)) {
        ::close(fd);
        fail("holds no adapter", path_, EINVAL);
    }
    void* p = ::mmap(nullptr, SimAdapterPage::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        const int e = errno;
        ::close(fd);
        fail("cannot map", path_, e);
    }
    fd_ = fd; // kept to look at the open mark
    page_ = static_cast<SimAdapterPage*>(p);
    // The destructor does not run when the constructor throws, so this path unmaps and closes by
    // hand.
    if (page_->magic.load() != SimAdapterPage::kMagic ||
        page_->version.load() != SimAdapterPage::kVersion) {
        ::munmap(p, SimAdapterPage::kSize);
        ::close(fd_);
        page_ = nullptr;
        fail("holds no adapter of this version", path_, EINVAL);
    }
}

SimulatedAdapter::~SimulatedAdapter() {
    ::munmap(page_, SimAdapterPage::kSize);
    ::close(fd_);
}

std::int64_t SimulatedAdapter::setLine(int line, bool on) {
    const auto l = static_cast<SimLines::Line>(line);
    // Taken before the exchange, so the stamp is not later than the change a waiter sees.
    const std::int64_t stamp = bootTimeNs();
    std::uint64_t word = page_->lines.load();
    // A failed exchange reloads word, so the next try keeps what others just wrote to the
    // remaining lines.
    while (!page_->lines.compare_exchange_weak(word, SimLines::withLevel(word, l, on))) {
    }
    // After success word still holds the state before the exchange. With DSR off, setDsr(true)
    // finds off and wakes; a second setDsr(true) finds on and wakes nobody.
    if (SimLines::level(word, l) != on)
        wakeAll(page_);
    return stamp;
}

std::int64_t SimulatedAdapter::setDsr(bool on) {
    return setLine(SimLines::Dsr, on);
}

std::int64_t SimulatedAdapter::setCts(bool on) {
    return setLine(SimLines::Cts, on);
}

std::int64_t SimulatedAdapter::setDcd(bool on) {
    return setLine(SimLines::Dcd, on);
}

std::int64_t SimulatedAdapter::setRing(bool on) {
    return setLine(SimLines::Ring, on);
}

bool SimulatedAdapter::dsr() const {
    return SimLines::level(page_->lines.load(), SimLines::Dsr);
}

bool SimulatedAdapter::cts() const {
    return SimLines::level(page_->lines.load(), SimLines::Cts);
}

std::uint32_t SimulatedAdapter::dsrChanges() const {
    return SimLines::count(page_->lines.load(), SimLines::Dsr);
}

void SimulatedAdapter::unplug() {
    page_->unplugged.store(1);
    wakeAll(page_);
}

void SimulatedAdapter::plugIn() {
    page_->exclusive.store(0);
    page_->outputs.store(0);
    page_->keepLinesOnClose.store(0);
    page_->serialFlags.store(0);
    page_->generation.fetch_add(1);
    // Cleared last, so whoever sees the device plugged in also finds the new generation and the
    // reset state. The input lines keep their levels.
    page_->unplugged.store(0);
    wakeAll(page_);
}

// A holder that died never got to the close that drops the lines; the kernel's does.
std::uint32_t SimulatedAdapter::outputs() const {
    const std::uint32_t lines = page_->outputs.load();
    // With DTR set and the holder gone this gives 0, unless keepLinesOnClose is set; then DTR
    // still reads as on.
    return page_->keepLinesOnClose.load() != 0 || isOpen() ? lines : 0;
}

bool SimulatedAdapter::dtr() const {
    return (outputs() & TIOCM_DTR) != 0;
}

bool SimulatedAdapter::rts() const {
    return (outputs() & TIOCM_RTS) != 0;
}

bool SimulatedAdapter::isOpen() const {
    struct flock mark {};
    mark.l_type = F_WRLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = SimAdapterPage::kOpenMark;
    mark.l_len = 1;
    // This takes no lock: it asks whether a write lock on the byte would be possible and sets
    // F_UNLCK if so. Otherwise mark describes the lock in the way. A failed call counts as not
    // open.
    return ::fcntl(fd_, F_OFD_GETLK, &mark) == 0 && mark.l_type != F_UNLCK;
}

bool SimulatedAdapter::exclusive() const {
    return page_->exclusive.load() != 0 && isOpen();
}

bool SimulatedAdapter::lowLatencyRequested() const {
    return page_->lowLatencyRequests.load() != 0;
}

bool SimulatedAdapter::lowLatency() const {
    return (page_->serialFlags.load() & ASYNC_LOW_LATENCY) != 0;
}

int SimulatedAdapter::waiters() const {
    // A holder that died may have left its count; nobody waits on a device nobody holds.
    return isOpen() ? static_cast<int>(page_->waiters.load()) : 0;
}

bool SimulatedAdapter::waitForWaiter(std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Looked at before the deadline, so a timeout of zero still gets one check.
    while (waiters() == 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool SimulatedAdapter::preloaded() {
    return ::dlsym(RTLD_DEFAULT, "racetimer_simadapter_version") != nullptr;
}

std::int64_t SimulatedAdapter::bootTimeNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // Widened before multiplying: 12 s and 5 ns give 12000000005, too much for 32 bits.
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}
