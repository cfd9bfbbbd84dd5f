#include "platform/linux/PosixSerialLine.h"
#include "platform/linux/ThreadPriority.h"

#include "base/WholeFile.h"
#include "platform/ComDeviceTable.h"
#include "platform/SystemSerialLine.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {
using Failed = SerialLineError::Failed;

std::error_code systemError(int error) {
    return {error, std::generic_category()};
}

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

std::uint32_t statusOf(int lines) {
    std::uint32_t status = 0;
    if (lines & TIOCM_CTS)
        status |= ModemStatus::kCtsOn;
    if (lines & TIOCM_DSR)
        status |= ModemStatus::kDsrOn;
    if (lines & TIOCM_RNG)
        status |= ModemStatus::kRingOn;
    if (lines & TIOCM_CAR)
        status |= ModemStatus::kRlsdOn;
    return status;
}

// The kernel's wait mask (TIOCM_*) of modem-status bits.
unsigned long waitMaskOf(std::uint32_t lines) {
    unsigned long mask = 0;
    if (lines & ModemStatus::kCtsOn)
        mask |= TIOCM_CTS;
    if (lines & ModemStatus::kDsrOn)
        mask |= TIOCM_DSR;
    if (lines & ModemStatus::kRingOn)
        mask |= TIOCM_RNG;
    if (lines & ModemStatus::kRlsdOn)
        mask |= TIOCM_CAR;
    return mask;
}

// A timer that sends signal to the calling thread every kRecheckMs while armed, to end a
// blocking call; deleted with the object.
class RecheckTimer {
public:
    static constexpr long kRecheckMs = 10;

    explicit RecheckTimer(int signal) : signal_(signal) {}
    ~RecheckTimer() {
        if (created_)
            ::timer_delete(timer_);
    }
    RecheckTimer(const RecheckTimer&) = delete;
    RecheckTimer& operator=(const RecheckTimer&) = delete;

    // Without the timer the wait is as before: ended by the next change or by interruptWait.
    void arm() {
        if (!created_) {
            sigevent ev{};
            ev.sigev_notify = SIGEV_THREAD_ID;
            ev.sigev_signo = signal_;
            ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
            created_ = ::timer_create(CLOCK_MONOTONIC, &ev, &timer_) == 0;
            if (!created_)
                return;
        }
        if (!running_) {
            itimerspec period{};
            period.it_value.tv_nsec = kRecheckMs * 1'000'000;
            period.it_interval = period.it_value;
            running_ = ::timer_settime(timer_, 0, &period, nullptr) == 0;
        }
    }

private:
    int signal_;
    timer_t timer_{};
    bool created_ = false;
    bool running_ = false;
};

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

// Whether a port's type file reads 0. One that cannot be read says nothing against the port.
bool uartTypeIsUnknown(const std::string& typeFile) {
    const WholeFile file = readWholeFile(QFile::decodeName(typeFile.c_str()));
    if (!file.read())
        return false;
    const char* text = file.bytes.c_str();
    char* end = nullptr;
    const long type = std::strtol(text, &end, 10);
    return end != text && type == 0;
}
} // namespace

std::unique_ptr<SerialLine> makeSystemSerialLine() {
    return std::make_unique<PosixSerialLine>("/dev", "/sys/class/tty");
}

PosixSerialLine::PosixSerialLine(std::string deviceFolder, std::string ttyClassFolder)
    : folder_(std::move(deviceFolder)), ttyClass_(std::move(ttyClassFolder)) {}

PosixSerialLine::~PosixSerialLine() {
    close();
}

bool PosixSerialLine::probe(int port) {
    const std::string name = comDeviceName(port);
    if (name.empty())
        return false;
    const std::string entry = ttyClass_ + "/" + name;
    // Virtual terminals and pseudo terminals have no device link; every serial port has.
    struct stat st {};
    if (::stat((entry + "/device").c_str(), &st) != 0)
        return false;
    // The kernel keeps ttyS0-3 for the legacy addresses whether a UART answers there or not;
    // the missing ones have the type 0 (PORT_UNKNOWN).
    if (name.rfind("ttyS", 0) == 0 && uartTypeIsUnknown(entry + "/type"))
        return false;
    const std::string path = comDevicePath(folder_, port);
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

SerialLineError PosixSerialLine::open(int port) {
    close();
    interrupter_.reset();
    pollModem_ = false;
    kernelWoke_ = false;
    lastWaitLines_ = 0;
    lastLevel_.fill(-1);
    lastCount_.fill(-1);
    const auto failed = [](int error) { return SerialLineError::of(Failed::Open, error); };
    const std::string path = comDevicePath(folder_, port);
    if (path.empty())
        return failed(ENOENT);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    // Exclusive: the lock keeps out programs that lock too, and root; TIOCEXCL keeps out every
    // other opener that is not root; an exclusive flag already set means someone holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return failed(closeWith(fd, errno == EWOULDBLOCK ? EBUSY : errno));
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return failed(closeWith(fd, EBUSY));
    if (::ioctl(fd, TIOCEXCL) != 0)
        return failed(closeWith(fd, errno));
    requestLowLatency(fd);
    // Non-blocking was only for the open, which must not wait for carrier.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::ioctl(fd, TIOCNXCL);
        return failed(closeWith(fd, e));
    }
    fd_ = fd;
    return {};
}

SerialLineError PosixSerialLine::configure(const SerialLineSettings& s) {
    const auto failed = [](int error) { return SerialLineError::of(Failed::Configure, error); };
    if (fd_ < 0)
        return failed(EBADF);
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return failed(errno);
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= sizeFor(s.dataBits) | CLOCAL | CREAD;
    switch (s.parity) {
    case Parity::None:
        break;
    case Parity::Odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        t.c_cflag |= PARENB;
        break;
    case Parity::Mark:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case Parity::Space:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (s.stopBits != StopBits::One)
        t.c_cflag |= CSTOPB;
    if (s.hardwareFlow)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = speedFor(s.baudRate);
    if (speed == B0)
        return failed(EINVAL);
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return failed(errno);
    // Some adapters know no 5-bit format and keep another; only the modem lines matter here,
    // so what the driver made of the request is not checked. Linux has no driver buffer
    // sizes to set.
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        return failed(errno);
    return {};
}

SerialLineError PosixSerialLine::setLine(int bit, bool on, Failed failed) {
    if (fd_ < 0)
        return SerialLineError::of(failed, EBADF);
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0)
        return SerialLineError::of(failed, errno);
    return {};
}

SerialLineError PosixSerialLine::setDtr(bool on) {
    return setLine(TIOCM_DTR, on, Failed::SetDtr);
}

SerialLineError PosixSerialLine::setRts(bool on) {
    return setLine(TIOCM_RTS, on, Failed::SetRts);
}

void PosixSerialLine::close() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

SerialLineError PosixSerialLine::readModemStatus(std::uint32_t& status) {
    if (fd_ < 0)
        return SerialLineError::of(Failed::ReadLines, EBADF);
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0)
        return SerialLineError::of(Failed::ReadLines, errno);
    status = statusOf(lines);
    return {};
}

SerialLineError PosixSerialLine::readLineChanges(LineChanges& changes) {
    if (fd_ < 0)
        return SerialLineError::of(Failed::ReadLines, EBADF);
    // The counters read on both sides of the levels: a change between the reads shows as a
    // moved counter, and the set is read again, so a level never goes out without its count.
    serial_icounter_struct count{};
    int lines = 0;
    bool counted = false;
    for (int attempt = 0;; ++attempt) {
        serial_icounter_struct before{};
        counted = ::ioctl(fd_, TIOCGICOUNT, &before) == 0;
        if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
            if (errno == EINTR)
                continue;
            return SerialLineError::of(Failed::ReadLines, errno);
        }
        if (!counted || ::ioctl(fd_, TIOCGICOUNT, &count) != 0) {
            counted = false;
            break;
        }
        if ((count.dsr == before.dsr && count.cts == before.cts && count.dcd == before.dcd &&
             count.rng == before.rng) ||
            attempt >= 3)
            break;
    }
    changes.status = statusOf(lines);
    const std::array<int, 4> counters{count.dsr, count.cts, count.dcd, count.rng};
    int woken = -1; // the one line the kernel's wait watched, when it ended that wait
    if (kernelWoke_) {
        int watched = 0;
        for (const ModemLine line : kModemLines)
            if ((lastWaitLines_ & modemBit(line)) != 0) {
                ++watched;
                woken = static_cast<int>(line);
            }
        if (watched != 1)
            woken = -1;
    }
    for (const ModemLine line : kModemLines) {
        const auto i = static_cast<std::size_t>(line);
        const int level = (changes.status & modemBit(line)) ? 1 : 0;
        int& n = changes.changes[i];
        if (counted) {
            // The driver's counters wrap like any unsigned counter.
            const unsigned since =
                static_cast<unsigned>(counters[i]) - static_cast<unsigned>(lastCount_[i]);
            n = lastCount_[i] < 0 ? 0 : static_cast<int>(std::min(since, 1000u));
            lastCount_[i] = counters[i];
        } else if (lastLevel_[i] >= 0 && level != lastLevel_[i]) {
            n = 1;
        } else {
            // The kernel ended its wait for a change of this line, and the level is back: a
            // pulse.
            n = woken == static_cast<int>(i) && lastLevel_[i] >= 0 ? 2 : 0;
        }
        lastLevel_[i] = level;
    }
    kernelWoke_ = false;
    return {};
}

SerialLine::WaitResult PosixSerialLine::waitForLineChange(std::uint32_t lines) {
    if (fd_ < 0)
        return {Wait::Failed, systemError(EBADF)};
    if (!interrupter_.enter())
        return {Wait::Interrupted, {}};
    const auto leave = qScopeGuard([this] { interrupter_.leave(); });
    lastWaitLines_ = lines;
    if (!pollModem_) {
        const WaitResult r = waitByKernel(lines);
        if (r.kind != Wait::Failed || (r.reason != std::errc::inappropriate_io_control_operation &&
                                       r.reason != std::errc::invalid_argument))
            return r;
        pollModem_ = true;
    }
    return pollLines(lines);
}

SerialLine::WaitResult PosixSerialLine::waitByKernel(std::uint32_t lines) {
    // The kernel's wait only sees changes after it has begun, and a change can come between the
    // look at the counters below and that beginning. A timer signal ends the wait every few
    // milliseconds, so such a change is found by the next look instead of waiting for the
    // change after it.
    RecheckTimer recheck(WaitInterrupter::signalNumber());
    const unsigned long mask = waitMaskOf(lines);
    // The counters as last read; where nothing was read yet, as this wait first sees them.
    std::array<long, 4> since = lastCount_;
    for (;;) {
        serial_icounter_struct count{};
        const bool counted = ::ioctl(fd_, TIOCGICOUNT, &count) == 0;
        if (counted) {
            const std::array<int, 4> counters{count.dsr, count.cts, count.dcd, count.rng};
            for (const ModemLine line : kModemLines) {
                const auto i = static_cast<std::size_t>(line);
                if ((lines & modemBit(line)) == 0)
                    continue;
                // A wait before any read of the changes counts from its own first look, so a
                // change between two looks is never lost to the gap before the kernel's wait.
                if (since[i] < 0)
                    since[i] = counters[i];
                else if (counters[i] != since[i])
                    return {Wait::Changed, {}};
            }
            recheck.arm();
        }
        if (::ioctl(fd_, TIOCMIWAIT, mask) == 0) {
            kernelWoke_ = true;
            return {Wait::Changed, {}};
        }
        const int e = errno;
        if (e != EINTR)
            return {Wait::Failed, systemError(e)};
        if (interrupter_.interrupted())
            return {Wait::Interrupted, {}};
        // The recheck timer or another signal; look again.
    }
}

SerialLine::WaitResult PosixSerialLine::pollLines(std::uint32_t watched) {
    for (;;) {
        if (interrupter_.interrupted())
            return {Wait::Interrupted, {}};
        int lines = 0;
        if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
            if (errno != EINTR)
                return {Wait::Failed, systemError(errno)};
            continue;
        }
        const std::uint32_t status = statusOf(lines);
        for (const ModemLine line : kModemLines) {
            if ((watched & modemBit(line)) == 0)
                continue;
            const auto i = static_cast<std::size_t>(line);
            const int level = (status & modemBit(line)) ? 1 : 0;
            if (lastLevel_[i] < 0)
                lastLevel_[i] = level;
            else if (level != lastLevel_[i])
                return {Wait::Changed, {}};
        }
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

SerialLine::WaitPriority PosixSerialLine::raiseWaitPriority() {
    // Named "racetimer-dsr" for ps.
    return raiseThreadToRealtime("racetimer-dsr", kWaitPriority, realtimeKit_);
}
