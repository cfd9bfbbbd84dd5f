/*
 * Checks a serial line and the port watcher built on it against pseudo terminals, so no hardware
 * is needed. A temporary device folder gives each test its own port names, and a fixture links one
 * of them to a terminal's slave side. The tests then open, configure, wait on and close lines
 * through that folder, comparing each result with the failed step and its errno. Pseudo terminals
 * have no modem lines, which the tests use to drive the failure paths, up to the exception the
 * watcher throws.
 */
#include "platform/linux/PosixSerialLine.h"
#include "barrier/SerialPortWatcher.h"
#include "base/RaceTimerError.h"
#include "support/FakeTickCounter.h"
#include "support/PrintSerialLineError.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingErrorReport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
using Failed = SerialLineError::Failed;
// What a call that worked gives.
const SerialLineError kWorked{};

// COM5 is a pseudo terminal in a temporary device folder.
class PtyPort : public ::testing::Test {
protected:
    // Skipping here also keeps the test body from running, so the tests may take a usable terminal
    // for granted.
    void SetUp() override {
        if (!pty.ok())
            GTEST_SKIP() << "no pseudo terminals on this machine";
        dev.link("ttyUSB0", pty.slavePath());
    }

    // Whether the terminal carries the exclusive flag, seen through a descriptor of our own.
    bool exclusiveFlag() const {
        const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The kernel refuses an ordinary user with EBUSY while the flag is set, but lets a
        // privileged process in, which then has to ask with the ioctl. Any other open error counts
        // as no flag.
        if (fd < 0)
            return errno == EBUSY;
        int exclusive = 0;
        ::ioctl(fd, TIOCGEXCL, &exclusive);
        ::close(fd);
        return exclusive != 0;
    }

    // Catches RaceTimerError alone, so any other exception fails the test. A successful open
    // leaves the port open.
    std::string openError(SerialPortWatcher& port) {
        try {
            port.open();
        } catch (const RaceTimerError& e) {
            return e.what();
        }
        return "opened";
    }

    DeviceFolder dev;
    PseudoTerminal pty;
};
} // namespace

TEST(PosixSerialLine, MissingDevicesFailWithTheSystemError) {
    DeviceFolder dev;
    dev.regularFile("ttyS1");
    dev.link("ttyS2", dev.file("gone"));
    struct Case {
        int port;
        int error;
    };
    // COM1 has no entry in the folder, COM2 finds ttyS1, a plain file and so no terminal (ENOTTY),
    // and COM3 follows a link whose target is absent. 0 and 17 must fail as a missing device does.
    const Case cases[] = {{1, ENOENT}, {2, ENOTTY}, {3, ENOENT}, {0, ENOENT}, {17, ENOENT}};
    for (const Case& c : cases) {
        PosixSerialLine line(dev.path());
        EXPECT_EQ(line.open(c.port), SerialLineError::of(Failed::Open, c.error)) << "COM" << c.port;
        EXPECT_FALSE(line.isOpen());
    }
}

TEST_F(PtyPort, OpenIsExclusiveUntilClosed) {
    PosixSerialLine first(dev.path());
    PosixSerialLine second(dev.path());
    ASSERT_EQ(first.open(5), kWorked);
    EXPECT_TRUE(exclusiveFlag());
    // Root passes the terminal's exclusive flag, so in a privileged run this EBUSY has to come
    // from something more than the flag.
    EXPECT_EQ(second.open(5), SerialLineError::of(Failed::Open, EBUSY));

    first.close();
    EXPECT_FALSE(exclusiveFlag());
    EXPECT_EQ(second.open(5), kWorked);
}

TEST_F(PtyPort, ConfigureSetsTheLineFormat) {
    PosixSerialLine line(dev.path());
    ASSERT_EQ(line.open(5), kWorked);
    ASSERT_EQ(line.configure(SerialLineSettings{}), kWorked);

    // The settings belong to the terminal, not to a descriptor, so a second one reads back what
    // configure set.
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        GTEST_SKIP() << "cannot look at the terminal while it is held";
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    // Pseudo terminals always report 8 data bits, so the 5 asked for cannot be seen here.
}

TEST_F(PtyPort, ModemLinesOfATerminalWithoutThemFailCleanly) {
    PosixSerialLine line(dev.path());
    ASSERT_EQ(line.open(5), kWorked);
    EXPECT_EQ(line.setDtr(true), SerialLineError::of(Failed::SetDtr, ENOTTY));
    std::uint32_t status = 0;
    EXPECT_EQ(line.readModemStatus(status), SerialLineError::of(Failed::ReadLines, ENOTTY));

    // No kernel wait and no line to poll: the wait fails at once, again and again, and
    // never reports a change.
    for (int i = 0; i < 2; ++i) {
        const auto r = line.waitForLineChange(ModemStatus::kDsrOn);
        EXPECT_EQ(r.kind, SerialLine::Wait::Failed);
        EXPECT_EQ(r.reason.value(), ENOTTY);
    }
    EXPECT_TRUE(line.pollsModemLines());
}

TEST_F(PtyPort, InterruptLastsUntilTheNextOpen) {
    PosixSerialLine line(dev.path());
    ASSERT_EQ(line.open(5), kWorked);
    line.interruptWait();
    EXPECT_EQ(line.waitForLineChange(ModemStatus::kDsrOn).kind, SerialLine::Wait::Interrupted);
    // The second wait shows that the first did not use up the interrupt.
    EXPECT_EQ(line.waitForLineChange(ModemStatus::kDsrOn).kind, SerialLine::Wait::Interrupted);

    ASSERT_EQ(line.open(5), kWorked);
    // Failed instead of Interrupted shows that the wait got as far as the terminal again.
    EXPECT_EQ(line.waitForLineChange(ModemStatus::kDsrOn).kind, SerialLine::Wait::Failed);
}

TEST_F(PtyPort, ComPortWithoutDtrReportsSetComStateAndReleasesTheDevice) {
    PosixSerialLine line(dev.path());
    FakeTickCounter ticks;
    RecordingErrorReport portErrors;
    // Declared after the objects it is given, so it is destroyed before them.
    SerialPortWatcher port(line, ticks, portErrors);
    int opens = 0;
    int closes = 0;
    QObject::connect(&port, &SerialPortWatcher::opened, [&] { ++opens; });
    QObject::connect(&port, &SerialPortWatcher::closed, [&] { ++closes; });
    port.setPort(5);

    // Opening and configuring work on a pseudo terminal; DTR is what it refuses, with ENOTTY.
    EXPECT_EQ(openError(port), "Unable to set com state: " + std::to_string(ENOTTY));
    EXPECT_FALSE(port.connected());
    EXPECT_FALSE(line.isOpen());
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(exclusiveFlag());
    PosixSerialLine other(dev.path());
    EXPECT_EQ(other.open(5), kWorked) << "the failed open kept the device";
}

TEST_F(PtyPort, ComPortOnAHeldDeviceReportsOpenFailure) {
    PosixSerialLine holder(dev.path());
    ASSERT_EQ(holder.open(5), kWorked);
    PosixSerialLine line(dev.path());
    FakeTickCounter ticks;
    RecordingErrorReport portErrors;
    SerialPortWatcher port(line, ticks, portErrors);
    port.setPort(5);
    EXPECT_EQ(openError(port), "Unable to open com port: " + std::to_string(EBUSY));
    // Nothing is linked for COM6, so the error changes from busy to missing, and the earlier
    // failure does not stick to the port.
    port.setPort(6);
    EXPECT_EQ(openError(port), "Unable to open com port: " + std::to_string(ENOENT));
}
