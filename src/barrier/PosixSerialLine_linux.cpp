#include "barrier/PosixSerialLine.h"

#include "barrier/ComDeviceTable.h"
#include "barrier/SystemSerialLine.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {
int closeWith(int fd, int error) {
    ::close(fd);
    return error;
}

speed_t speedFor(int baudRate) {
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

tcflag_t sizeFor(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// USB adapters report a modem-line change late without it: FTDI ones only when their 16 ms
// latency timer runs out. Drivers without the setting refuse (a pseudo terminal: ENOTTY), and
// one that refuses still delivers the changes, later: never a reason to fail the open.
void requestLowLatency(int fd) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) != 0)
        return;
    serial.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &serial);
}

// Leaves the interrupter however the wait ends.
class InsideWait {
public:
    explicit InsideWait(WaitInterrupter& w) : w_(w) {}
    ~InsideWait() { w_.leave(); }
    InsideWait(const InsideWait&) = delete;
    InsideWait& operator=(const InsideWait&) = delete;

private:
    WaitInterrupter& w_;
};
} // namespace

std::unique_ptr<SerialLine> MakeSystemSerialLine() {
    return std::make_unique<PosixSerialLine>("/dev");
}

PosixSerialLine::PosixSerialLine(std::string deviceFolder) : folder_(std::move(deviceFolder)) {}

PosixSerialLine::~PosixSerialLine() {
    close();
}

bool PosixSerialLine::probe(int port) {
    const std::string path = ComDevicePath(folder_, port);
    if (path.empty())
        return false;
    // Look before opening: opening a FIFO or a regular file has effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Non-blocking so that a port without carrier does not hold the scan; no setting is
    // touched, and the lock goes with the descriptor.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool free = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    int exclusive = 0;
    if (free && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        free = false; // root passes TIOCEXCL; the flag still tells that someone holds it
    ::close(fd);
    return free;
}

int PosixSerialLine::open(int port) {
    close();
    interrupter_.reset();
    pollModem_ = false;
    lastDsr_ = -1;
    lastDsrCount_ = -1;
    const std::string path = ComDevicePath(folder_, port);
    if (path.empty())
        return ENOENT;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Exclusive: the lock keeps out programs that lock too, and root; TIOCEXCL keeps out every
    // other opener that is not root; an exclusive flag already set means someone holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return closeWith(fd, errno == EWOULDBLOCK ? EBUSY : errno);
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return closeWith(fd, EBUSY);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return closeWith(fd, errno);
    requestLowLatency(fd);
    // Non-blocking was only for the open, which must not wait for carrier.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::ioctl(fd, TIOCNXCL);
        return closeWith(fd, e);
    }
    fd_ = fd;
    return 0;
}

int PosixSerialLine::configure(const SerialLineSettings& s) {
    if (fd_ < 0)
        return EBADF;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return errno;
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= sizeFor(s.dataBits) | CLOCAL | CREAD;
    switch (s.parity) {
    case Parity::prNone:
        break;
    case Parity::prOdd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::prEven:
        t.c_cflag |= PARENB;
        break;
    case Parity::prMark:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case Parity::prSpace:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (s.stopBits != StopBits::sbOneStopBit)
        t.c_cflag |= CSTOPB;
    if (s.hardwareFlow)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = speedFor(s.baudRate);
    if (speed == B0)
        return EINVAL;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return errno;
    // Some adapters know no 5-bit format and keep another; only the modem lines matter here,
    // so what the driver made of the request is not checked. Linux has no driver buffer
    // sizes to set.
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        return errno;
    return 0;
}

int PosixSerialLine::setLine(int bit, bool on) {
    if (fd_ < 0)
        return EBADF;
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0)
        return errno;
    return 0;
}

int PosixSerialLine::setDtr(bool on) {
    return setLine(TIOCM_DTR, on);
}

int PosixSerialLine::setRts(bool on) {
    return setLine(TIOCM_RTS, on);
}

void PosixSerialLine::close() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

int PosixSerialLine::readModemStatus(std::uint32_t& status) {
    if (fd_ < 0)
        return EBADF;
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0)
        return errno;
    status = 0;
    if (lines & TIOCM_CTS)
        status |= ModemStatus::MS_CTS_ON;
    if (lines & TIOCM_DSR)
        status |= ModemStatus::MS_DSR_ON;
    if (lines & TIOCM_RNG)
        status |= ModemStatus::MS_RING_ON;
    if (lines & TIOCM_CAR)
        status |= ModemStatus::MS_RLSD_ON;
    return 0;
}

SerialLine::WaitResult PosixSerialLine::waitForDsrChange() {
    if (fd_ < 0)
        return {Wait::Failed, EBADF};
    if (!interrupter_.enter())
        return {Wait::Interrupted};
    InsideWait inside(interrupter_);
    if (!pollModem_) {
        const WaitResult r = waitByKernel();
        if (r.kind != Wait::Failed || (r.error != ENOTTY && r.error != EINVAL))
            return r;
        pollModem_ = true;
    }
    return pollLines();
}

SerialLine::WaitResult PosixSerialLine::waitByKernel() {
    for (;;) {
        // The kernel's wait only sees changes after it begins; the change counter also tells
        // of one that came while the last event was being handled.
        serial_icounter_struct count{};
        const bool counted = ::ioctl(fd_, TIOCGICOUNT, &count) == 0;
        if (counted) {
            const bool missed = lastDsrCount_ >= 0 && count.dsr != lastDsrCount_;
            lastDsrCount_ = count.dsr;
            if (missed)
                return {Wait::Changed};
        }
        if (::ioctl(fd_, TIOCMIWAIT, TIOCM_DSR) == 0) {
            if (counted && ::ioctl(fd_, TIOCGICOUNT, &count) == 0)
                lastDsrCount_ = count.dsr;
            return {Wait::Changed};
        }
        const int e = errno;
        if (e != EINTR)
            return {Wait::Failed, e};
        if (interrupter_.interrupted())
            return {Wait::Interrupted};
        // Another signal; wait on.
    }
}

SerialLine::WaitResult PosixSerialLine::pollLines() {
    for (;;) {
        if (interrupter_.interrupted())
            return {Wait::Interrupted};
        int lines = 0;
        if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
            if (errno != EINTR)
                return {Wait::Failed, errno};
            continue;
        }
        const int dsr = (lines & TIOCM_DSR) ? 1 : 0;
        if (lastDsr_ >= 0 && dsr != lastDsr_) {
            lastDsr_ = dsr;
            return {Wait::Changed};
        }
        lastDsr_ = dsr;
        timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

void PosixSerialLine::interruptWait() {
    interrupter_.interrupt();
}

void PosixSerialLine::discardInput() {
    if (fd_ >= 0)
        ::tcflush(fd_, TCIFLUSH);
}
