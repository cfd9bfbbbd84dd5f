#include "barrier/ScanComPorts.h"
#include "platform/linux/PosixSerialLine.h"
#include "support/FakeSerialLine.h"
#include "support/FakeTtyClass.h"
#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
using Failed = SerialLineError::Failed;
// What a call that worked gives.
const SerialLineError kWorked{};
} // namespace

TEST(scanComPorts, ProbesOneToSixteenInRisingOrder) {
    FakeSerialLine line;
    scanComPorts(line);
    std::vector<int> expected;
    for (int n = 1; n <= 16; ++n)
        expected.push_back(n);
    EXPECT_EQ(line.probed, expected);
}

TEST(scanComPorts, MaskHoldsFoundPortsAndTheHighest) {
    struct Case {
        std::set<int> present;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {{}, 0},
        {{1}, 0x00010001},
        {{3, 5}, 0x00050014},
        {{2, 16}, 0x00108002},
        {{12}, 0x000C0800},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0x0010FFFF},
    };
    for (const Case& c : cases) {
        FakeSerialLine line;
        line.present = c.present;
        EXPECT_EQ(scanComPorts(line), c.mask) << std::hex << c.mask;
    }
}

TEST(scanComPorts, AddingAPortKeepsLowerBitsAndReplacesTheHighest) {
    EXPECT_EQ(addToPortMask(0, 1), 0x00010001u);
    EXPECT_EQ(addToPortMask(0x00030004, 7), 0x00070044u);
    // Upper bits are replaced, not or-ed: 3 | 4 would read as port 7.
    EXPECT_EQ(addToPortMask(0x00030004, 4), 0x0004000Cu);
}

// A device folder with a pseudo terminal under serial-port names, and the kernel's list of
// terminals beside it: the probe finds a port in the list and looks at the device only by name.
class ScanDeviceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pty.ok())
            GTEST_SKIP() << "no pseudo terminals on this machine";
    }

    DeviceFolder dev;
    FakeTtyClass ttyClass;
    PseudoTerminal pty;
};

TEST_F(ScanDeviceFolder, FindsListedPortsWithHardwareOnly) {
    enum class Listed { No, WithoutHardware, Port };
    enum class Node { Missing, Terminal, RegularFile };
    struct Case {
        int com;
        const char* name;
        Listed listed;
        const char* uartType;
        Node node;
        bool found;
    };
    const Case cases[] = {
        {1, "ttyS0", Listed::Port, "4\n", Node::Terminal, true},
        // The kernel lists the legacy addresses whether a UART answers there or not.
        {2, "ttyS1", Listed::Port, "0\n", Node::Terminal, false},
        {3, "ttyS2", Listed::Port, nullptr, Node::Terminal, true},
        {5, "ttyUSB0", Listed::Port, nullptr, Node::Terminal, true},
        {6, "ttyUSB1", Listed::Port, nullptr, Node::Missing, false},
        {7, "ttyUSB2", Listed::WithoutHardware, nullptr, Node::Terminal, false},
        {8, "ttyUSB3", Listed::No, nullptr, Node::Terminal, false},
        {13, "ttyACM0", Listed::Port, nullptr, Node::RegularFile, false},
        {16, "ttyACM3", Listed::Port, nullptr, Node::Terminal, true},
    };
    std::uint32_t mask = 0;
    for (const Case& c : cases) {
        if (c.listed == Listed::Port)
            ttyClass.port(c.name, c.uartType);
        else if (c.listed == Listed::WithoutHardware)
            ttyClass.virtualTerminal(c.name);
        if (c.node == Node::Terminal)
            dev.link(c.name, pty.slavePath());
        else if (c.node == Node::RegularFile)
            dev.regularFile(c.name);
        if (c.found)
            mask = addToPortMask(mask, c.com);
    }
    PosixSerialLine line(dev.path(), ttyClass.path());
    for (const Case& c : cases)
        EXPECT_EQ(line.probe(c.com), c.found) << c.name;
    EXPECT_EQ(scanComPorts(line), mask);
}

// Opening a terminal switches DTR and RTS, which resets boards and hangs up modems that belong
// to other programs: the scan opens nothing, and a port another program holds is listed all
// the same (its open says it is busy).
TEST_F(ScanDeviceFolder, OpensNoDevice) {
    ttyClass.port("ttyUSB0");
    dev.link("ttyUSB0", pty.slavePath());
    PosixSerialLine holder(dev.path(), ttyClass.path());
    ASSERT_EQ(holder.open(5), kWorked);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, pty.slavePath().c_str(), IN_OPEN | IN_CLOSE), 0);
    const auto opensSeen = [watch] {
        alignas(inotify_event) char events[4096];
        int opens = 0;
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
            for (char* p = events; p < events + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                opens += (e->mask & IN_OPEN) ? 1 : 0;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return opens;
    };

    PosixSerialLine line(dev.path(), ttyClass.path());
    EXPECT_EQ(scanComPorts(line), addToPortMask(0, 5));
    EXPECT_EQ(opensSeen(), 0);
    // The watch sees an open where there is one.
    EXPECT_EQ(line.open(5), SerialLineError::of(Failed::Open, EBUSY));
    EXPECT_EQ(opensSeen(), 1);
    ::close(watch);
}

TEST_F(ScanDeviceFolder, ProbeChangesNothingOnThePort) {
    const int observer = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(observer, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(observer, &before), 0);
    ::cfsetspeed(&before, B1200);
    before.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(::tcsetattr(observer, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(observer, &before), 0);

    ttyClass.port("ttyUSB0");
    dev.link("ttyUSB0", pty.slavePath());
    PosixSerialLine line(dev.path(), ttyClass.path());
    EXPECT_TRUE(line.probe(5));

    termios after{};
    ASSERT_EQ(::tcgetattr(observer, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    int exclusive = -1;
    ASSERT_EQ(::ioctl(observer, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_EQ(::flock(observer, LOCK_EX | LOCK_NB), 0) << "the probe left its lock behind";
    ::close(observer);
}
