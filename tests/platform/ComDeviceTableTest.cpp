/*
 * Checks how COM numbers become Linux device paths, at the ends of each range: 1 to 4 are ttyS, 5
 * to 12 ttyUSB and 13 to 16 ttyACM, each counted from 0, and other numbers give an empty path.
 */
#include "platform/ComDeviceTable.h"

#include <gtest/gtest.h>

TEST(ComDeviceTable, EveryPortNumberMapsToItsDevice) {
    struct Case {
        int n;
        const char* device;
    };
    const Case cases[] = {
        {1, "/dev/ttyS0"},
        {2, "/dev/ttyS1"},
        {4, "/dev/ttyS3"},
        {5, "/dev/ttyUSB0"},
        {6, "/dev/ttyUSB1"},
        {12, "/dev/ttyUSB7"},
        {13, "/dev/ttyACM0"},
        {16, "/dev/ttyACM3"},
        {0, ""},
        {17, ""},
        {-1, ""},
        {255, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comDevicePath("/dev", c.n), c.device) << "COM" << c.n;
}

TEST(ComDeviceTable, DeviceFolderIsInjected) {
    EXPECT_EQ(comDevicePath("/tmp/x", 5), "/tmp/x/ttyUSB0");
    // A slash at the end of the folder is not doubled.
    EXPECT_EQ(comDevicePath("/tmp/x/", 13), "/tmp/x/ttyACM0");
}
