// The real POSIX backend on the simulated USB adapter (COM5 = /dev/ttyUSB0), whose library the
// test program is started with. Run directly without it, every test here skips.

#include "support/SimulatedAdapter.h"
#include "platform/ComDeviceTable.h"
#include "platform/linux/PosixSerialLine.h"
#include "support/PrintSerialLineError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/serial.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Drives PosixSerialLine against an adapter that lives in a control file, and checks each side
// through the other: input lines are switched on the adapter and read through the line, output
// lines the other way round. The fixture makes a new control file for a test and names it in
// RACETIMER_SIM_ADAPTER, so the line has to be opened after SetUp. Other processes reach the same
// adapter state, which the fork and controller tests rely on. Blocking waits run on a second
// thread, and most tests let the adapter confirm that this thread is blocked before they change a
// line.
extern char** environ;

namespace {
using namespace std::chrono_literals;
using Wait = SerialLine::Wait;
using Failed = SerialLineError::Failed;
// What a call that worked gives.
const SerialLineError kWorked{};

// Only against a hang: no test here measures time.
constexpr auto kHangGuard = 10s;

// waitForLineChange on a thread of its own, as the port's event thread calls it.
class BackgroundWait {
public:
    // std::launch::async starts the wait at once instead of deferring it to the first get(). The
    // lambda keeps a reference to the caller's line, so the line must be declared before this
    // object and outlive it.
    explicit BackgroundWait(PosixSerialLine& line)
        : line_(line), result_(std::async(std::launch::async, [&line] {
              return line.waitForLineChange(ModemStatus::kDsrOn);
          })) {}
    // The future is still valid when a failed ASSERT left the test before result() was called. The
    // future of std::async blocks in its own destructor until the task ends, so without the
    // interrupt a wait that nobody wakes would hang the program here.
    ~BackgroundWait() {
        if (result_.valid()) {
            line_.interruptWait();
            result_.wait();
        }
    }
    BackgroundWait(const BackgroundWait&) = delete;
    BackgroundWait& operator=(const BackgroundWait&) = delete;

    // Polls without blocking. It must come before result(), whose get() leaves the future without
    // a state to ask about.
    bool done() const { return result_.wait_for(0s) == std::future_status::ready; }

    // May be called once, because get() empties the future. After the guard time the test is
    // marked as failed and the wait interrupted, so that get() can return and the remaining tests
    // still run.
    SerialLine::WaitResult result() {
        if (result_.wait_for(kHangGuard) != std::future_status::ready) {
            ADD_FAILURE() << "the wait did not end; interrupted";
            line_.interruptWait();
        }
        return result_.get();
    }

private:
    PosixSerialLine& line_;
    std::future<SerialLine::WaitResult> result_;
};

class SimAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SimulatedAdapter::preloaded())
            GTEST_SKIP() << "the simulated adapter's library is not preloaded (run it by ctest)";
        std::random_device rd;
        // The process id and a random number keep test programs running side by side, and the
        // tests within one program, from sharing an adapter.
        control_ = (std::filesystem::temp_directory_path() /
                    ("racetimer-sim-" + std::to_string(::getpid()) + "-" + std::to_string(rd())))
                       .string();
        adapter.emplace(control_);
        ::setenv("RACETIMER_SIM_ADAPTER", control_.c_str(), 1);
    }

    void TearDown() override {
        ::unsetenv("RACETIMER_SIM_ADAPTER");
        adapter.reset();
        // GoogleTest runs TearDown after a skipped SetUp too; the name is then still empty and
        // there is no file to remove.
        if (!control_.empty()) {
            // The overload with an error code does not throw, so a failed removal cannot fail a
            // test that has passed.
            std::error_code ec;
            std::filesystem::remove(control_, ec);
        }
    }

    // Open and ready as the light barrier uses it: DTR feeds the barrier.
    void openAndPower(PosixSerialLine& line) {
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // test goes on and fails at its own checks.
        ASSERT_EQ(line.open(5), kWorked);
        ASSERT_EQ(line.configure(SerialLineSettings{}), kWorked);
        ASSERT_EQ(line.setDtr(true), kWorked);
    }

    std::uint32_t modemStatus(PosixSerialLine& line) {
        // Starts with all bits set: if a failing read left the value alone, it could not pass for
        // 0, which means that no input line is on.
        std::uint32_t status = 0xFFFFFFFF;
        EXPECT_EQ(line.readModemStatus(status), kWorked);
        return status;
    }

    std::string control_;
    std::optional<SimulatedAdapter> adapter;
};

TEST_F(SimAdapter, OnlyTheAdapterIsFound) {
    PosixSerialLine line;
    for (int port = 1; port <= 16; ++port) {
        SCOPED_TRACE("COM" + std::to_string(port));
        const std::string path = comDevicePath("/dev", port);
        struct stat st {};
        const int r = ::stat(path.c_str(), &st);
        if (port == 5) {
            ASSERT_EQ(r, 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
            EXPECT_TRUE(line.probe(port));
        } else {
            // Neither listed nor in /dev: the machine's own ports stay untouched.
            ASSERT_EQ(r, -1);
            // Checked before the probe, whose own system calls may change errno.
            ASSERT_EQ(errno, ENOENT);
            EXPECT_FALSE(line.probe(port));
        }
    }
    for (int port : {6, 12, 13}) {
        EXPECT_EQ(line.open(port), SerialLineError::of(Failed::Open, ENOENT)) << "COM" << port;
        EXPECT_FALSE(line.isOpen());
    }
    EXPECT_FALSE(adapter->isOpen()) << "the probe released the device";
}

TEST_F(SimAdapter, EveryLookupFindsOnlyTheAdapter) {
    using Lookup = std::function<int(const char*)>;
    // Each of these is a library function of its own, so a simulation that missed one would let
    // the machine's real ports through there. All 5 are tried on all 13 paths, 65 lookups in all.
    const std::pair<const char*, Lookup> lookups[] = {
        {"stat",
         [](const char* p) {
             struct stat st {};
             return ::stat(p, &st);
         }},
        {"lstat",
         [](const char* p) {
             struct stat st {};
             return ::lstat(p, &st);
         }},
        {"fstatat",
         [](const char* p) {
             struct stat st {};
             return ::fstatat(AT_FDCWD, p, &st, 0);
         }},
        {"statx",
         [](const char* p) {
             struct statx st {};
             return ::statx(AT_FDCWD, p, 0, STATX_BASIC_STATS, &st);
         }},
        {"access", [](const char* p) { return ::access(p, F_OK); }},
    };
    // Repeated slashes mean the same file to the kernel, so "//dev//ttyUSB0" has to be found and
    // "//dev/ttyS1" has to stay hidden just like the plain spellings.
    const std::pair<const char*, bool> paths[] = {
        {"/dev/ttyUSB0", true},
        {"//dev//ttyUSB0", true},
        {"/dev/ttyS0", false},
        {"/dev/ttyS3", false},
        {"//dev/ttyS1", false},
        {"/dev/ttyUSB1", false},
        {"/dev/ttyACM0", false},
        // The kernel's list of terminals holds the adapter alone, with its device link.
        {"/sys/class/tty/ttyUSB0/device", true},
        {"//sys/class//tty/ttyUSB0", true},
        {"/sys/class/tty/ttyUSB0/type", false},
        {"/sys/class/tty/ttyS0/device", false},
        {"/sys/class/tty/ttyS0", false},
        {"/sys/class/tty/ttyACM1/device", false},
    };
    for (const auto& [name, lookup] : lookups) {
        for (const auto& [path, found] : paths) {
            SCOPED_TRACE(std::string(name) + " " + path);
            // A successful call does not reset errno, so an ENOENT left by the previous path could
            // make a wrong failure look right.
            errno = 0;
            const int r = lookup(path);
            EXPECT_EQ(r, found ? 0 : -1);
            if (!found) {
                EXPECT_EQ(errno, ENOENT);
            }
        }
    }
    // Opened only where the machine has no port: a USB or modem-class name.
    for (const char* path : {"/dev/ttyUSB1", "/dev/ttyACM0"}) {
        errno = 0;
        EXPECT_EQ(::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), -1) << path;
        EXPECT_EQ(errno, ENOENT) << path;
    }
}

TEST_F(SimAdapter, UnpluggedAdapterIsNotFoundUntilPluggedIn) {
    PosixSerialLine line;
    adapter->unplug();
    EXPECT_FALSE(line.probe(5));
    EXPECT_EQ(line.open(5), SerialLineError::of(Failed::Open, ENOENT));

    adapter->plugIn();
    EXPECT_TRUE(line.probe(5));
    // The line object whose open has just failed is used again: a refused open must leave nothing
    // behind that blocks the next one.
    EXPECT_EQ(line.open(5), kWorked);
}

TEST_F(SimAdapter, OpenIsExclusiveUntilClosed) {
    PosixSerialLine first;
    PosixSerialLine second;
    ASSERT_EQ(first.open(5), kWorked);
    EXPECT_TRUE(adapter->isOpen());
    EXPECT_TRUE(adapter->exclusive());
    EXPECT_EQ(second.open(5), SerialLineError::of(Failed::Open, EBUSY));
    // Listed all the same: the probe never opens the device, the open tells that it is busy.
    EXPECT_TRUE(second.probe(5));
    EXPECT_TRUE(adapter->isOpen()) << "the refused opener closed the holder's device";

    first.close();
    EXPECT_FALSE(adapter->isOpen());
    EXPECT_FALSE(adapter->exclusive());
    EXPECT_EQ(second.open(5), kWorked);
}

TEST_F(SimAdapter, OpenIsExclusiveAcrossProcesses) {
    PosixSerialLine holder;
    ASSERT_EQ(holder.open(5), kWorked);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status: 0 if the open worked, otherwise the error number,
    // and EBUSY fits into the 8 bits a status has. It leaves by _exit, which runs no destructors,
    // so the child's copies of holder and of the fixture neither close the device nor remove the
    // control file.
    if (child == 0) {
        PosixSerialLine other;
        ::_exit(other.open(5).reason.value());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EBUSY);
}

TEST_F(SimAdapter, HolderThatDiedLeavesTheAdapterFree) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends without closing, exclusive flag set, as a killed program does.
        PosixSerialLine holder;
        // Exit status 0 needs all three: opened, DTR set, and DTR seen on the adapter. Without
        // this proof the parent's checks below would also pass if the child had never held the
        // device.
        const bool held = !holder.open(5) && !holder.setDtr(true) && adapter->dtr();
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Valid only after waitpid has returned, since until then the child may still hold the device.
    // DTR has to be off again although nobody switched it off.
    EXPECT_FALSE(adapter->isOpen());
    EXPECT_FALSE(adapter->exclusive());
    EXPECT_FALSE(adapter->dtr());
    PosixSerialLine line;
    EXPECT_TRUE(line.probe(5));
    EXPECT_EQ(line.open(5), kWorked);
}

TEST_F(SimAdapter, FreshAdapterInTheSameFileIsANewDevice) {
    PosixSerialLine line;
    adapter->setDsr(true);
    ASSERT_EQ(line.open(5), kWorked);
    EXPECT_EQ(modemStatus(line), ModemStatus::kDsrOn);
    line.close();

    // The order matters: the old adapter lets go of the file, the file is removed, and a new one
    // is made under the same name, which RACETIMER_SIM_ADAPTER still holds. DSR was on in the old
    // adapter, so a status of 0 shows that nothing of it was kept.
    adapter.reset();
    std::filesystem::remove(control_);
    adapter.emplace(control_);
    ASSERT_EQ(line.open(5), kWorked);
    EXPECT_EQ(modemStatus(line), 0u) << "the old adapter's lines";
}

TEST_F(SimAdapter, LowLatencyIsRequestedAtOpen) {
    // Checked first, so that the request seen below must come from open() itself; configure() is
    // not called in this test.
    EXPECT_FALSE(adapter->lowLatencyRequested());
    PosixSerialLine line;
    ASSERT_EQ(line.open(5), kWorked);
    EXPECT_TRUE(adapter->lowLatencyRequested());
    EXPECT_TRUE(adapter->lowLatency());
}

TEST_F(SimAdapter, OutputLinesAsSet) {
    PosixSerialLine line;
    ASSERT_EQ(line.open(5), kWorked);
    ASSERT_EQ(line.configure(SerialLineSettings{}), kWorked);
    // Neither open() nor configure() may leave an output line on: the barrier gets its power from
    // setDtr() alone.
    EXPECT_FALSE(adapter->dtr());
    EXPECT_FALSE(adapter->rts());
    struct Step {
        bool dtr; // which line is switched
        bool on;
        bool expectDtr;
        bool expectRts;
    };
    // DTR and RTS go through off/off, on/off, on/on, off/on and back to off/off. Each step
    // switches one line, so a call that overwrote the other would show; the third, for example,
    // switches DTR off while RTS has to stay on.
    const Step steps[] = {{true, true, true, false},
                          {false, true, true, true},
                          {true, false, false, true},
                          {false, false, false, false}};
    for (const Step& s : steps) {
        ASSERT_EQ(s.dtr ? line.setDtr(s.on) : line.setRts(s.on), kWorked);
        EXPECT_EQ(adapter->dtr(), s.expectDtr);
        EXPECT_EQ(adapter->rts(), s.expectRts);
    }
    line.discardInput();

    // As on a real port, closing drops DTR: the light barrier loses its power.
    ASSERT_EQ(line.setDtr(true), kWorked);
    line.close();
    EXPECT_FALSE(adapter->dtr());
}

TEST_F(SimAdapter, ModemStatusShowsEachInputLine) {
    PosixSerialLine line;
    openAndPower(line);
    // DTR is on by now, yet the status is 0: it holds the input lines, not the outputs.
    EXPECT_EQ(modemStatus(line), 0u);
    struct Case {
        const char* name;
        std::function<void(bool)> set;
        std::uint32_t bit;
    };
    const Case cases[] = {
        {"DSR", [&](bool on) { adapter->setDsr(on); }, ModemStatus::kDsrOn},
        {"CTS", [&](bool on) { adapter->setCts(on); }, ModemStatus::kCtsOn},
        {"DCD", [&](bool on) { adapter->setDcd(on); }, ModemStatus::kRlsdOn},
        {"RI", [&](bool on) { adapter->setRing(on); }, ModemStatus::kRingOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(true);
        // Compares the whole status, not just the one bit, so a line that is reported as two or
        // under another's bit fails too.
        EXPECT_EQ(modemStatus(line), c.bit);
        c.set(false);
        EXPECT_EQ(modemStatus(line), 0u);
    }
}

TEST_F(SimAdapter, DsrChangeFromAnotherThreadWakesTheWait) {
    PosixSerialLine line;
    openAndPower(line);
    // A new adapter starts with DSR off, so on, off, on is a real change each time; setting the
    // level it already has would give no edge to wake the wait.
    for (bool level : {true, false, true}) {
        SCOPED_TRACE(level ? "DSR on" : "DSR off");
        BackgroundWait wait(line);
        // Without this the edge could come before the wait has begun, and the test would no longer
        // show that a blocked wait is woken.
        ASSERT_TRUE(adapter->waitForWaiter(kHangGuard));
        EXPECT_FALSE(wait.done());
        const std::int64_t before = SimulatedAdapter::bootTimeNs();
        const std::int64_t edge = adapter->setDsr(level);
        const auto r = wait.result();
        const std::int64_t after = SimulatedAdapter::bootTimeNs();
        EXPECT_EQ(r.kind, Wait::Changed);
        // The edge is stamped on the clock the program's ticks come from.
        EXPECT_LE(before, edge);
        EXPECT_LE(edge, after);
        EXPECT_EQ((modemStatus(line) & ModemStatus::kDsrOn) != 0, level);
    }
}

TEST_F(SimAdapter, OtherLinesDoNotWakeTheDsrWait) {
    PosixSerialLine line;
    openAndPower(line);
    BackgroundWait wait(line);
    ASSERT_TRUE(adapter->waitForWaiter(kHangGuard));
    adapter->setCts(true);
    adapter->setDcd(true);
    adapter->setRing(true);
    // Gives a wrongly woken wait time to end. A slow machine can hide such a fault here but cannot
    // make a correct wait fail.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(wait.done());
    // Shows that the wait was still watching DSR, and had not merely got stuck.
    adapter->setDsr(true);
    EXPECT_EQ(wait.result().kind, Wait::Changed);
}

TEST_F(SimAdapter, ChangeWhileNobodyWaitedIsReportedByTheNextWait) {
    // One edge leaves DSR at the other level; two bring it back to where it was, which only
    // the driver's change counter still tells.
    for (int edges : {1, 2}) {
        SCOPED_TRACE(std::to_string(edges) + " edge(s)");
        PosixSerialLine line;
        openAndPower(line);
        SerialLine::LineChanges changes;
        // Sets the starting point: each later read counts the changes since the read before it.
        // The adapter outlives the loop's first round, but the line is new in each.
        ASSERT_EQ(line.readLineChanges(changes), kWorked);
        {
            BackgroundWait first(line);
            ASSERT_TRUE(adapter->waitForWaiter(kHangGuard));
            adapter->setDsr(!adapter->dsr());
            ASSERT_EQ(first.result().kind, Wait::Changed);
        }
        ASSERT_EQ(line.readLineChanges(changes), kWorked);
        EXPECT_EQ(changes.of(ModemLine::Dsr), 1);
        for (int i = 0; i < edges; ++i)
            adapter->setDsr(!adapter->dsr());
        // No waitForWaiter here: the change has already happened, so this wait may return without
        // ever blocking. With two edges DSR goes from on to off and back to on; the level is the
        // same as before, but the count read afterwards must be 2.
        BackgroundWait next(line);
        EXPECT_EQ(next.result().kind, Wait::Changed);
        ASSERT_EQ(line.readLineChanges(changes), kWorked);
        EXPECT_EQ(changes.of(ModemLine::Dsr), edges);
        EXPECT_EQ((changes.status & ModemStatus::kDsrOn) != 0, adapter->dsr());
    }
}

TEST_F(SimAdapter, InterruptWakesABlockedWait) {
    PosixSerialLine line;
    openAndPower(line);
    BackgroundWait wait(line);
    ASSERT_TRUE(adapter->waitForWaiter(kHangGuard));
    EXPECT_FALSE(wait.done());
    line.interruptWait();
    EXPECT_EQ(wait.result().kind, Wait::Interrupted);
    // Asked after result(), when the waiting thread is through with the device; a count left above
    // 0 would make a later waitForWaiter succeed too early.
    EXPECT_EQ(adapter->waiters(), 0);
}

TEST_F(SimAdapter, UnplugFailsABlockedWaitAndEveryCallWithEio) {
    PosixSerialLine line;
    openAndPower(line);
    BackgroundWait wait(line);
    ASSERT_TRUE(adapter->waitForWaiter(kHangGuard));
    adapter->unplug();
    const auto r = wait.result();
    EXPECT_EQ(r.kind, Wait::Failed);
    EXPECT_EQ(r.reason.value(), EIO);

    // Called on the test's own thread, without the hang guard: on a device that is gone, a new
    // wait has to fail instead of blocking.
    const auto again = line.waitForLineChange(ModemStatus::kDsrOn);
    EXPECT_EQ(again.kind, Wait::Failed);
    EXPECT_EQ(again.reason.value(), EIO);
    std::uint32_t status = 0;
    EXPECT_EQ(line.readModemStatus(status), SerialLineError::of(Failed::ReadLines, EIO));
    EXPECT_EQ(line.setDtr(false), SerialLineError::of(Failed::SetDtr, EIO));
    EXPECT_EQ(line.configure(SerialLineSettings{}), SerialLineError::of(Failed::Configure, EIO));
    // The failed line still counts as open until it is closed; plugging in does not revive the old
    // descriptor, so the new device needs an open of its own.
    line.close();

    // Plugged in again, it is a new device that opens as before.
    adapter->plugIn();
    ASSERT_EQ(line.open(5), kWorked);
    EXPECT_EQ(modemStatus(line), 0u);
}

TEST_F(SimAdapter, DsrSwitchedFromAnotherProcessWakesTheWait) {
    PosixSerialLine line;
    openAndPower(line);
    BackgroundWait wait(line);
    // The controller waits on its side until this process blocks, then switches DSR.
    std::string ctl = SIMADAPTER_CTL;
    std::string waitBlocked = "wait-blocked";
    std::string dsr = "dsr";
    std::string on = "on";
    // posix_spawn takes pointers to writable characters, hence the std::string variables above
    // instead of literals. The list has to end with a null pointer.
    char* argv[] = {ctl.data(), control_.data(), waitBlocked.data(),
                    dsr.data(), on.data(),       nullptr};
    pid_t child = 0;
    // Passing environ hands the controller this process's environment, RACETIMER_SIM_ADAPTER
    // included. posix_spawn returns the error number itself instead of -1, so 0 is its one success
    // value.
    ASSERT_EQ(::posix_spawn(&child, ctl.c_str(), nullptr, nullptr, argv, environ), 0);
    const auto r = wait.result();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(r.kind, Wait::Changed);
    EXPECT_NE(modemStatus(line) & ModemStatus::kDsrOn, 0u);
}

// The device as any serial-port code sees it, below the backend.
TEST_F(SimAdapter, RawDeviceAnswersLikeAUsbSerialPort) {
    const int fd = ::open("/dev/ttyUSB0", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_TRUE(adapter->isOpen());
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // 188 is the major device number Linux gives to ttyUSB devices.
    EXPECT_EQ(major(st.st_rdev), 188u);
    EXPECT_EQ(::isatty(fd), 1);

    int lines = TIOCM_DTR | TIOCM_RTS;
    ASSERT_EQ(::ioctl(fd, TIOCMSET, &lines), 0);
    adapter->setDsr(true);
    adapter->setDsr(false);
    adapter->setDsr(true);
    adapter->setCts(true);
    ASSERT_EQ(::ioctl(fd, TIOCMGET, &lines), 0);
    // Unlike the backend's status, TIOCMGET gives outputs and inputs together, so the DTR and RTS
    // set above come back along with DSR and CTS.
    EXPECT_EQ(lines, TIOCM_DTR | TIOCM_RTS | TIOCM_DSR | TIOCM_CTS);
    serial_icounter_struct count{};
    ASSERT_EQ(::ioctl(fd, TIOCGICOUNT, &count), 0);
    // The counter counts edges, not levels: on, off, on makes 3 for DSR, while CTS was switched
    // once.
    EXPECT_EQ(count.dsr, 3);
    EXPECT_EQ(count.cts, 1);
    EXPECT_EQ(count.dcd, 0);
    EXPECT_EQ(count.rng, 0);

    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::cfmakeraw(&t);
    ASSERT_EQ(::cfsetospeed(&t, B19200), 0);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    // A second, zeroed structure, so that the speed and the cleared ICANON below can only come
    // from what the device stored.
    termios back{};
    ASSERT_EQ(::tcgetattr(fd, &back), 0);
    EXPECT_EQ(::cfgetospeed(&back), static_cast<speed_t>(B19200));
    EXPECT_EQ(back.c_lflag & ICANON, 0u);
    EXPECT_EQ(::ioctl(fd, TIOCSTI, "x"), -1) << "an unknown request is no success";
    // ENOTTY is the usual answer of ioctl to a request the device does not support.
    EXPECT_EQ(errno, ENOTTY);

    ASSERT_EQ(::close(fd), 0);
    EXPECT_FALSE(adapter->isOpen());
}
} // namespace
