#include "barrier/ScanComPorts.h"
#include "platform/linux/PosixSerialLine.h"
#include "support/FakeSerialLine.h"
#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

// A device folder with pseudo terminals under serial-port names, a regular file, a dangling
// link and a port that another holder keeps open.
class ScanDeviceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!freeUsb.ok() || !freeUsb7.ok() || !heldAcm.ok())
            GTEST_SKIP() << "no pseudo terminals on this machine";
        dev.link("ttyUSB0", freeUsb.slavePath());  // COM5
        dev.link("ttyUSB7", freeUsb7.slavePath()); // COM12
        dev.link("ttyACM3", heldAcm.slavePath());  // COM16
        dev.regularFile("ttyS2");                  // COM3
        dev.link("ttyS0", dev.file("gone"));       // COM1
    }

    DeviceFolder dev;
    PseudoTerminal freeUsb;
    PseudoTerminal freeUsb7;
    PseudoTerminal heldAcm;
};

TEST_F(ScanDeviceFolder, FindsFreeCharacterDevicesOnly) {
    PosixSerialLine holder(dev.path());
    ASSERT_EQ(holder.open(16), 0);

    PosixSerialLine line(dev.path());
    EXPECT_EQ(scanComPorts(line), (1u << 4) | (1u << 11) | (12u << 16));

    holder.close();
    EXPECT_EQ(scanComPorts(line), (1u << 4) | (1u << 11) | (1u << 15) | (16u << 16));
}

TEST_F(ScanDeviceFolder, ProbeChangesNothingOnThePort) {
    const int observer = ::open(freeUsb.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(observer, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(observer, &before), 0);
    ::cfsetspeed(&before, B1200);
    before.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(::tcsetattr(observer, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(observer, &before), 0);

    PosixSerialLine line(dev.path());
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
