// A simulated USB serial adapter at /dev/ttyUSB0, for a program started with this library in
// LD_PRELOAD and RACETIMER_SIM_ADAPTER naming the adapter's control file (see
// SimulatedAdapter.h). The program's own serial code runs unchanged: open, stat, flock,
// fcntl, the modem-line ioctls and the termios calls reach the simulated device, and the kernel's
// list of terminals (/sys/class/tty) holds its entry. While an adapter is named, every other
// serial device answers ENOENT, there and in the list, so a run never touches a real port (on a
// test machine one is the system console). Without the variable every call passes
// to the C library untouched.
//
// The device's descriptor is one of the control file itself: flock on it excludes other
// openers in any process, as on the real device. The state lives in the file's shared page
// (SimAdapterPage). Descriptors copied with dup are not followed.

#include "SimAdapterPage.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/serial.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

// Lets a test tell whether this library is loaded in its process.
extern "C" __attribute__((visibility("default"))) const int racetimer_simadapter_version =
    SimAdapterPage::kVersion;

namespace {
constexpr const char* kAdapterName = "ttyUSB0";
constexpr unsigned kUsbSerialMajor = 188;
constexpr int kMaxFd = 65536;
constexpr int kOutputLines = TIOCM_DTR | TIOCM_RTS;

// The simulated device behind each descriptor, and the plug-in it belongs to.
std::atomic<SimAdapterPage*> g_pages[kMaxFd];
std::atomic<std::uint32_t> g_generations[kMaxFd];

template <typename Fn> Fn nextSymbol(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

#define REAL(name)                                                                                 \
    static const auto real_##name = nextSymbol<decltype(&::name)>(#name);                          \
    if (!real_##name) {                                                                            \
        errno = ENOSYS;                                                                            \
        return -1;                                                                                 \
    }

int realOpen(const char* path, int flags, mode_t mode) {
    using OpenFn = int (*)(const char*, int, ...);
    static const auto fn = nextSymbol<OpenFn>("open");
    if (!fn) {
        errno = ENOSYS;
        return -1;
    }
    return fn(path, flags, mode);
}

int realClose(int fd) {
    using CloseFn = int (*)(int);
    static const auto fn = nextSymbol<CloseFn>("close");
    return fn ? fn(fd) : -1;
}

int realFstat(int fd, struct stat* st) {
    using FstatFn = int (*)(int, struct stat*);
    static const auto fn = nextSymbol<FstatFn>("fstat");
    if (!fn) {
        errno = ENOSYS;
        return -1;
    }
    return fn(fd, st);
}

const char* controlFile() {
    const char* path = std::getenv("RACETIMER_SIM_ADAPTER");
    return path && *path ? path : nullptr;
}

// AdapterListing: the adapter's entry in /sys/class/tty and its device link, both folders.
enum class PathKind { Other, Adapter, AdapterListing, OtherSerialPort };

bool allDigits(const char* s, const char* end) {
    if (s == end)
        return false;
    for (; s != end; ++s) {
        if (*s < '0' || *s > '9')
            return false;
    }
    return true;
}

const char* skipSlashes(const char* path) {
    while (*path == '/')
        ++path;
    return path;
}

// A serial port's name, from name up to end.
bool isSerialPortName(const char* name, const char* end) {
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        const auto n = static_cast<std::ptrdiff_t>(std::strlen(prefix));
        if (end - name > n && std::strncmp(name, prefix, static_cast<std::size_t>(n)) == 0 &&
            allDigits(name + n, end))
            return true;
    }
    return false;
}

// What follows "/sys/class/tty/".
PathKind classifyTtyClass(const char* path) {
    const char* end = std::strchr(path, '/');
    if (!end)
        end = path + std::strlen(path);
    if (!isSerialPortName(path, end))
        return PathKind::Other;
    const std::size_t length = static_cast<std::size_t>(end - path);
    if (length != std::strlen(kAdapterName) || std::strncmp(path, kAdapterName, length) != 0)
        return PathKind::OtherSerialPort;
    const char* rest = skipSlashes(end);
    const std::size_t restLength = std::strcspn(rest, "/");
    const bool device = restLength == 6 && std::strncmp(rest, "device", 6) == 0;
    if (*rest == '\0' || (device && *skipSlashes(rest + restLength) == '\0'))
        return PathKind::AdapterListing;
    return PathKind::OtherSerialPort;
}

// Absolute paths only, with repeated slashes taken as one: what a program names a port by.
PathKind classify(const char* path) {
    if (!path || path[0] != '/')
        return PathKind::Other;
    path = skipSlashes(path);
    PathKind kind = PathKind::Other;
    if (std::strncmp(path, "sys/", 4) == 0) {
        path = skipSlashes(path + 4);
        if (std::strncmp(path, "class/", 6) != 0)
            return PathKind::Other;
        path = skipSlashes(path + 6);
        if (std::strncmp(path, "tty/", 4) != 0)
            return PathKind::Other;
        kind = classifyTtyClass(skipSlashes(path + 4));
    } else if (std::strncmp(path, "dev/", 4) == 0) {
        path = skipSlashes(path + 4);
        if (std::strcmp(path, kAdapterName) == 0)
            kind = PathKind::Adapter;
        else if (isSerialPortName(path, path + std::strlen(path)))
            kind = PathKind::OtherSerialPort;
    }
    // Read at every call, so that a test can name the adapter just before it opens the port.
    return kind != PathKind::Other && controlFile() ? kind : PathKind::Other;
}

// Each control file is mapped once and stays mapped: a thread may still sleep in a
// modem-status wait on it after another thread closed the descriptor. The mapping keeps the
// file's inode alive, so device and inode number name it alone even after the file is
// replaced or removed. The lookup is under a lock, which no call that may block holds.
struct Mapping {
    dev_t dev;
    ino_t ino;
    SimAdapterPage* page;
};
std::mutex g_mappingsLock;
Mapping g_mappings[256];
int g_mappingCount = 0;

SimAdapterPage* mapPage(int fd) {
    struct stat st {};
    if (realFstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(SimAdapterPage::kSize))
        return nullptr;
    std::lock_guard lock(g_mappingsLock);
    for (int i = 0; i < g_mappingCount; ++i) {
        if (g_mappings[i].dev == st.st_dev && g_mappings[i].ino == st.st_ino)
            return g_mappings[i].page;
    }
    // Mapped through a descriptor of its own: a mapping keeps its open file alive, and with
    // it a flock taken on that file, which must end when the program closes the device.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int own = realOpen(self.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    void* p = ::mmap(nullptr, SimAdapterPage::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, own, 0);
    realClose(own);
    if (p == MAP_FAILED)
        return nullptr;
    auto* page = static_cast<SimAdapterPage*>(p);
    if (page->magic.load() != SimAdapterPage::kMagic ||
        page->version.load() != SimAdapterPage::kVersion) {
        ::munmap(p, SimAdapterPage::kSize);
        return nullptr;
    }
    if (g_mappingCount < static_cast<int>(sizeof g_mappings / sizeof g_mappings[0]))
        g_mappings[g_mappingCount++] = {st.st_dev, st.st_ino, page};
    return page;
}

int openControlFile() {
    const char* path = controlFile();
    return path ? realOpen(path, O_RDWR | O_CLOEXEC, 0) : -1;
}

// The plugged-in adapter's page, or null when none is plugged in.
SimAdapterPage* pluggedPage() {
    const int fd = openControlFile();
    if (fd < 0)
        return nullptr;
    SimAdapterPage* page = mapPage(fd);
    realClose(fd);
    return page && page->unplugged.load() == 0 ? page : nullptr;
}

SimAdapterPage* pageOf(int fd) {
    return fd >= 0 && fd < kMaxFd ? g_pages[fd].load() : nullptr;
}

// A pulled-out adapter: its descriptors answer EIO until closed.
bool gone(const SimAdapterPage* page, int fd) {
    return page->unplugged.load() != 0 || page->generation.load() != g_generations[fd].load();
}

int fail(int error) {
    errno = error;
    return -1;
}

struct flock openMark(short type) {
    struct flock mark {};
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = SimAdapterPage::kOpenMark;
    mark.l_len = 1;
    return mark;
}

// Whether a descriptor other than fd (in any process) has the device open.
bool openElsewhere(int fd) {
    struct flock mark = openMark(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &mark) != 0 || mark.l_type != F_UNLCK;
}

int openAdapter(int flags) {
    const int fd = realOpen(controlFile(), O_RDWR | (flags & (O_CLOEXEC | O_NONBLOCK)), 0);
    if (fd < 0)
        return fail(ENOENT);
    SimAdapterPage* page = mapPage(fd);
    int error = 0;
    if (page && !openElsewhere(fd)) {
        // The first opener: what a holder that died left behind does not hold on.
        page->exclusive.store(0);
        page->waiters.store(0);
    }
    struct flock mark = openMark(F_RDLCK);
    if (!page || page->unplugged.load() != 0)
        error = ENOENT;
    else if (page->exclusive.load() != 0 && ::geteuid() != 0)
        error = EBUSY; // TIOCEXCL keeps out everyone but the administrator
    else if (fd >= kMaxFd)
        error = EMFILE;
    else if (::fcntl(fd, F_OFD_SETLK, &mark) != 0)
        error = errno;
    if (error != 0) {
        realClose(fd);
        return fail(error);
    }
    g_generations[fd].store(page->generation.load());
    g_pages[fd].store(page);
    return fd;
}

// -1 with errno for a path that this library answers, -2 for one that passes through.
constexpr int kPassThrough = -2;

int openPath(const char* path, int flags) {
    switch (classify(path)) {
    case PathKind::Adapter:
        return openAdapter(flags);
    case PathKind::AdapterListing: // only looked at, never read
    case PathKind::OtherSerialPort:
        return fail(ENOENT);
    case PathKind::Other:
        break;
    }
    return kPassThrough;
}

mode_t modeArgument(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

template <typename Stat> void asCharDevice(Stat* st) {
    st->st_mode = S_IFCHR | 0660;
    st->st_rdev = makedev(kUsbSerialMajor, 0);
    st->st_size = 0;
}

template <typename Stat> void asFolder(Stat* st) {
    st->st_mode = S_IFDIR | 0755;
    st->st_rdev = 0;
    st->st_size = 0;
}

// The device's status (or its listing's) from the control file's own, or ENOENT when no adapter
// is plugged in.
template <typename Stat, typename Fn>
int statAdapter(Stat* st, Fn realStat, PathKind kind = PathKind::Adapter) {
    const int fd = openControlFile();
    if (fd < 0)
        return fail(ENOENT);
    const bool plugged = [&] {
        SimAdapterPage* page = mapPage(fd);
        return page && page->unplugged.load() == 0;
    }();
    const int r = plugged ? realStat(fd, st) : fail(ENOENT);
    realClose(fd);
    if (r == 0 && kind == PathKind::AdapterListing)
        asFolder(st);
    else if (r == 0)
        asCharDevice(st);
    return r;
}

// ---- modem lines ----

int modemBits(const SimAdapterPage* page) {
    const std::uint64_t w = page->lines.load();
    int bits = static_cast<int>(page->outputs.load()) & kOutputLines;
    if (SimLines::level(w, SimLines::Dsr))
        bits |= TIOCM_DSR;
    if (SimLines::level(w, SimLines::Cts))
        bits |= TIOCM_CTS;
    if (SimLines::level(w, SimLines::Dcd))
        bits |= TIOCM_CAR;
    if (SimLines::level(w, SimLines::Ring))
        bits |= TIOCM_RNG;
    return bits;
}

bool changedSince(std::uint64_t before, std::uint64_t now, unsigned long mask) {
    const auto moved = [&](SimLines::Line l) {
        return SimLines::count(before, l) != SimLines::count(now, l);
    };
    return ((mask & TIOCM_DSR) && moved(SimLines::Dsr)) ||
           ((mask & TIOCM_CTS) && moved(SimLines::Cts)) ||
           ((mask & TIOCM_CD) && moved(SimLines::Dcd)) ||
           ((mask & TIOCM_RNG) && moved(SimLines::Ring));
}

// TIOCMIWAIT: sleeps until a masked line changes after the call began. A signal handler
// ends it with EINTR (the futex wait is not restarted without SA_RESTART), an unplug with EIO.
int waitForLines(SimAdapterPage* page, int fd, unsigned long mask) {
    const std::uint64_t start = page->lines.load();
    page->waiters.fetch_add(1);
    struct Leave {
        SimAdapterPage* page;
        ~Leave() { page->waiters.fetch_sub(1); }
    } leave{page};
    for (;;) {
        // The sequence before the lines: a change after this read moves the sequence, and
        // the futex then does not sleep.
        const std::uint32_t seen = page->sequence.load();
        if (gone(page, fd))
            return fail(EIO);
        if (changedSince(start, page->lines.load(), mask))
            return 0;
        const long r = ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&page->sequence),
                                 FUTEX_WAIT, seen, nullptr, nullptr, 0);
        if (r != 0 && errno == EINTR)
            return -1;
    }
}

// ---- line settings ----

// The kernel's struct termios, for TCGETS and TCSETS* made with ioctl directly.
struct KernelTermios {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
};

class TermiosLock {
public:
    explicit TermiosLock(SimAdapterPage* page) : page_(page) {
        while (page_->termiosLock.exchange(1, std::memory_order_acquire) != 0)
            ::sched_yield();
    }
    ~TermiosLock() { page_->termiosLock.store(0, std::memory_order_release); }
    TermiosLock(const TermiosLock&) = delete;
    TermiosLock& operator=(const TermiosLock&) = delete;

private:
    SimAdapterPage* page_;
};

// What a freshly plugged-in adapter has: 9600 baud, 8 data bits, the terminal defaults.
termios defaultTermios() {
    termios t{};
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = B9600 | CS8 | CREAD | HUPCL;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    const cc_t chars[][2] = {{VINTR, 003}, {VQUIT, 034},    {VERASE, 0177},  {VKILL, 025},
                             {VEOF, 004},  {VMIN, 1},       {VSTART, 021},   {VSTOP, 023},
                             {VSUSP, 032}, {VREPRINT, 022}, {VDISCARD, 017}, {VWERASE, 027},
                             {VLNEXT, 026}};
    for (const auto& c : chars)
        t.c_cc[c[0]] = c[1];
    t.c_ispeed = B9600;
    t.c_ospeed = B9600;
    return t;
}

termios loadTermios(SimAdapterPage* page) {
    TermiosLock lock(page);
    if (!page->termiosValid)
        return defaultTermios();
    termios t{};
    t.c_iflag = page->termiosFlags[0];
    t.c_oflag = page->termiosFlags[1];
    t.c_cflag = page->termiosFlags[2];
    t.c_lflag = page->termiosFlags[3];
    t.c_line = page->termiosLine;
    static_assert(sizeof t.c_cc <= sizeof page->termiosChars);
    std::memcpy(t.c_cc, page->termiosChars, sizeof t.c_cc);
    t.c_ispeed = page->termiosSpeeds[0];
    t.c_ospeed = page->termiosSpeeds[1];
    return t;
}

void storeTermios(SimAdapterPage* page, const termios& t) {
    TermiosLock lock(page);
    page->termiosFlags[0] = t.c_iflag;
    page->termiosFlags[1] = t.c_oflag;
    page->termiosFlags[2] = t.c_cflag;
    page->termiosFlags[3] = t.c_lflag;
    page->termiosLine = t.c_line;
    std::memcpy(page->termiosChars, t.c_cc, sizeof t.c_cc);
    page->termiosSpeeds[0] = t.c_ispeed;
    page->termiosSpeeds[1] = t.c_ospeed;
    page->termiosValid = 1;
    page->keepLinesOnClose.store((t.c_cflag & HUPCL) == 0);
}

bool takesPointer(unsigned long request) {
    switch (request) {
    case TIOCMGET:
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCMSET:
    case TIOCGICOUNT:
    case TIOCGEXCL:
    case TIOCGSERIAL:
    case TIOCSSERIAL:
    case TCGETS:
    case TCSETS:
    case TCSETSW:
    case TCSETSF:
    case FIONREAD:
    case TIOCOUTQ:
        return true;
    default:
        return false;
    }
}

int adapterIoctl(SimAdapterPage* page, int fd, unsigned long request, void* arg) {
    if (gone(page, fd))
        return fail(EIO);
    if (!arg && takesPointer(request))
        return fail(EFAULT);
    switch (request) {
    case TIOCMGET:
        *static_cast<int*>(arg) = modemBits(page);
        return 0;
    case TIOCMBIS:
        page->outputs.fetch_or(*static_cast<const int*>(arg) & kOutputLines);
        return 0;
    case TIOCMBIC:
        page->outputs.fetch_and(
            ~static_cast<std::uint32_t>(*static_cast<const int*>(arg) & kOutputLines));
        return 0;
    case TIOCMSET:
        page->outputs.store(*static_cast<const int*>(arg) & kOutputLines);
        return 0;
    case TIOCGICOUNT: {
        const std::uint64_t w = page->lines.load();
        serial_icounter_struct c{};
        c.cts = static_cast<int>(SimLines::count(w, SimLines::Cts));
        c.dsr = static_cast<int>(SimLines::count(w, SimLines::Dsr));
        c.dcd = static_cast<int>(SimLines::count(w, SimLines::Dcd));
        c.rng = static_cast<int>(SimLines::count(w, SimLines::Ring));
        std::memcpy(arg, &c, sizeof c);
        return 0;
    }
    case TIOCMIWAIT:
        return waitForLines(page, fd, reinterpret_cast<unsigned long>(arg));
    case TIOCEXCL:
        page->exclusive.store(1);
        return 0;
    case TIOCNXCL:
        page->exclusive.store(0);
        return 0;
    case TIOCGEXCL:
        *static_cast<int*>(arg) = page->exclusive.load() != 0;
        return 0;
    case TIOCGSERIAL: {
        serial_struct s{};
        s.type = PORT_UNKNOWN;
        s.flags = static_cast<int>(page->serialFlags.load());
        s.baud_base = 24000000; // what an FTDI FT232R reports
        s.close_delay = 50;
        s.closing_wait = 3000;
        std::memcpy(arg, &s, sizeof s);
        return 0;
    }
    case TIOCSSERIAL: {
        serial_struct s{};
        std::memcpy(&s, arg, sizeof s);
        page->serialFlags.store(static_cast<std::uint32_t>(s.flags));
        if (s.flags & ASYNC_LOW_LATENCY)
            page->lowLatencyRequests.fetch_add(1);
        return 0;
    }
    case TCGETS: {
        const termios t = loadTermios(page);
        KernelTermios k{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_line, {}};
        std::memcpy(k.c_cc, t.c_cc, sizeof k.c_cc);
        std::memcpy(arg, &k, sizeof k);
        return 0;
    }
    case TCSETS:
    case TCSETSW:
    case TCSETSF: {
        KernelTermios k{};
        std::memcpy(&k, arg, sizeof k);
        termios t = loadTermios(page);
        t.c_iflag = k.c_iflag;
        t.c_oflag = k.c_oflag;
        t.c_cflag = k.c_cflag;
        t.c_lflag = k.c_lflag;
        t.c_line = k.c_line;
        std::memcpy(t.c_cc, k.c_cc, sizeof k.c_cc);
        t.c_ispeed = t.c_ospeed = k.c_cflag & (CBAUD | CBAUDEX);
        storeTermios(page, t);
        return 0;
    }
    case TCFLSH:
    case TCSBRK:
    case TCSBRKP:
    case TCXONC:
    case TIOCSBRK:
    case TIOCCBRK:
        return 0;
    case FIONREAD:
    case TIOCOUTQ:
        *static_cast<int*>(arg) = 0; // nothing travels on the data lines
        return 0;
    default:
        return fail(ENOTTY);
    }
}
} // namespace

// ---- the interposed C library calls ----

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    const int r = openPath(path, flags);
    return r != kPassThrough ? r : realOpen(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    const int r = openPath(path, flags);
    if (r != kPassThrough)
        return r;
    using OpenFn = int (*)(const char*, int, ...);
    static const auto fn = nextSymbol<OpenFn>("open64");
    return fn ? fn(path, flags, mode) : fail(ENOSYS);
}

int __open_2(const char* path, int flags) {
    const int r = openPath(path, flags);
    return r != kPassThrough ? r : realOpen(path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return __open_2(path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    const int r = openPath(path, flags);
    if (r != kPassThrough)
        return r;
    using OpenatFn = int (*)(int, const char*, int, ...);
    static const auto fn = nextSymbol<OpenatFn>("openat");
    return fn ? fn(dirfd, path, flags, mode) : fail(ENOSYS);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    const int r = openPath(path, flags);
    if (r != kPassThrough)
        return r;
    using OpenatFn = int (*)(int, const char*, int, ...);
    static const auto fn = nextSymbol<OpenatFn>("openat64");
    return fn ? fn(dirfd, path, flags, mode) : fail(ENOSYS);
}

int __openat_2(int dirfd, const char* path, int flags) {
    return openat(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    return openat64(dirfd, path, flags);
}

int close(int fd) {
    if (SimAdapterPage* page = fd >= 0 && fd < kMaxFd ? g_pages[fd].exchange(nullptr) : nullptr) {
        // The last close of the device ends its exclusive mode and hangs up, as the kernel's
        // does.
        if (page->generation.load() == g_generations[fd].load() && !openElsewhere(fd)) {
            page->exclusive.store(0);
            if (page->keepLinesOnClose.load() == 0)
                page->outputs.store(0);
        }
    }
    return realClose(fd);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (SimAdapterPage* page = pageOf(fd))
        return adapterIoctl(page, fd, request, arg);
    REAL(ioctl);
    return real_ioctl(fd, request, arg);
}

int stat(const char* path, struct stat* st) noexcept {
    const PathKind kind = classify(path);
    switch (kind) {
    case PathKind::Adapter:
    case PathKind::AdapterListing:
        return statAdapter(st, realFstat, kind);
    case PathKind::OtherSerialPort:
        return fail(ENOENT);
    case PathKind::Other:
        break;
    }
    REAL(stat);
    return real_stat(path, st);
}

int stat64(const char* path, struct stat64* st) noexcept {
    const PathKind kind = classify(path);
    switch (kind) {
    case PathKind::Adapter:
    case PathKind::AdapterListing:
        return statAdapter(st, fstat64, kind);
    case PathKind::OtherSerialPort:
        return fail(ENOENT);
    case PathKind::Other:
        break;
    }
    REAL(stat64);
    return real_stat64(path, st);
}

// The device node is no link: lstat answers as stat does.
int lstat(const char* path, struct stat* st) noexcept {
    if (classify(path) != PathKind::Other)
        return stat(path, st);
    REAL(lstat);
    return real_lstat(path, st);
}

int lstat64(const char* path, struct stat64* st) noexcept {
    if (classify(path) != PathKind::Other)
        return stat64(path, st);
    REAL(lstat64);
    return real_lstat64(path, st);
}

int fstat(int fd, struct stat* st) noexcept {
    const int r = realFstat(fd, st);
    if (r == 0 && pageOf(fd))
        asCharDevice(st);
    return r;
}

int fstat64(int fd, struct stat64* st) noexcept {
    REAL(fstat64);
    const int r = real_fstat64(fd, st);
    if (r == 0 && pageOf(fd))
        asCharDevice(st);
    return r;
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) noexcept {
    if (path[0] == '\0' && (flags & AT_EMPTY_PATH))
        return fstat(dirfd, st);
    if (classify(path) != PathKind::Other)
        return stat(path, st);
    REAL(fstatat);
    return real_fstatat(dirfd, path, st, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) noexcept {
    if (path[0] == '\0' && (flags & AT_EMPTY_PATH))
        return fstat64(dirfd, st);
    if (classify(path) != PathKind::Other)
        return stat64(path, st);
    REAL(fstatat64);
    return real_fstatat64(dirfd, path, st, flags);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* st) noexcept {
    REAL(statx);
    const auto asCharDevice = [st] {
        st->stx_mode = S_IFCHR | 0660;
        st->stx_rdev_major = kUsbSerialMajor;
        st->stx_rdev_minor = 0;
        st->stx_size = 0;
    };
    if (path[0] == '\0' && (flags & AT_EMPTY_PATH)) {
        const int r = real_statx(dirfd, path, flags, mask, st);
        if (r == 0 && pageOf(dirfd))
            asCharDevice();
        return r;
    }
    const PathKind kind = classify(path);
    switch (kind) {
    case PathKind::Adapter:
    case PathKind::AdapterListing:
        break;
    case PathKind::OtherSerialPort:
        return fail(ENOENT);
    case PathKind::Other:
        return real_statx(dirfd, path, flags, mask, st);
    }
    if (!pluggedPage())
        return fail(ENOENT);
    const int r = real_statx(AT_FDCWD, controlFile(), flags, mask, st);
    if (r == 0 && kind == PathKind::AdapterListing) {
        st->stx_mode = S_IFDIR | 0755;
        st->stx_size = 0;
    } else if (r == 0) {
        asCharDevice();
    }
    return r;
}

int access(const char* path, int mode) noexcept {
    switch (classify(path)) {
    case PathKind::Adapter:
    case PathKind::AdapterListing:
        return pluggedPage() ? 0 : fail(ENOENT);
    case PathKind::OtherSerialPort:
        return fail(ENOENT);
    case PathKind::Other:
        break;
    }
    REAL(access);
    return real_access(path, mode);
}

int faccessat(int dirfd, const char* path, int mode, int flags) noexcept {
    if (classify(path) != PathKind::Other)
        return access(path, mode);
    REAL(faccessat);
    return real_faccessat(dirfd, path, mode, flags);
}

// glibc's termios calls make their system calls directly, past ioctl above.

int isatty(int fd) noexcept {
    if (SimAdapterPage* page = pageOf(fd)) {
        if (!gone(page, fd))
            return 1;
        errno = EIO;
        return 0;
    }
    using IsattyFn = int (*)(int);
    static const auto fn = nextSymbol<IsattyFn>("isatty");
    return fn ? fn(fd) : 0;
}

int tcgetattr(int fd, termios* t) noexcept {
    SimAdapterPage* page = pageOf(fd);
    if (!page) {
        REAL(tcgetattr);
        return real_tcgetattr(fd, t);
    }
    if (gone(page, fd))
        return fail(EIO);
    *t = loadTermios(page);
    return 0;
}

int tcsetattr(int fd, int action, const termios* t) noexcept {
    SimAdapterPage* page = pageOf(fd);
    if (!page) {
        REAL(tcsetattr);
        return real_tcsetattr(fd, action, t);
    }
    if (gone(page, fd))
        return fail(EIO);
    if (action != TCSANOW && action != TCSADRAIN && action != TCSAFLUSH)
        return fail(EINVAL);
    storeTermios(page, *t);
    return 0;
}

int tcflush(int fd, int queue) noexcept {
    SimAdapterPage* page = pageOf(fd);
    if (!page) {
        REAL(tcflush);
        return real_tcflush(fd, queue);
    }
    if (gone(page, fd))
        return fail(EIO);
    return queue == TCIFLUSH || queue == TCOFLUSH || queue == TCIOFLUSH ? 0 : fail(EINVAL);
}

int tcdrain(int fd) {
    SimAdapterPage* page = pageOf(fd);
    if (!page) {
        REAL(tcdrain);
        return real_tcdrain(fd);
    }
    return gone(page, fd) ? fail(EIO) : 0;
}

int tcflow(int fd, int action) noexcept {
    SimAdapterPage* page = pageOf(fd);
    if (!page) {
        REAL(tcflow);
        return real_tcflow(fd, action);
    }
    return gone(page, fd) ? fail(EIO) : 0;
}

int tcsendbreak(int fd, int duration) noexcept {
    SimAdapterPage* page = pageOf(fd);
    if (!page) {
        REAL(tcsendbreak);
        return real_tcsendbreak(fd, duration);
    }
    return gone(page, fd) ? fail(EIO) : 0;
}

} // extern "C"
