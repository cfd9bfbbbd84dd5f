/*
 * Turns a COM number into a tty name by three fixed ranges, COM7 giving ttyUSB2, and puts the
 * folder before it, with a slash unless the folder is empty or ends in one.
 */
#include "platform/ComDeviceTable.h"

std::string comDeviceName(int n) {
    if (n >= 1 && n <= 4)
        return "ttyS" + std::to_string(n - 1);
    if (n >= 5 && n <= 12)
        return "ttyUSB" + std::to_string(n - 5);
    if (n >= 13 && n <= 16)
        return "ttyACM" + std::to_string(n - 13);
    return {};
}

std::string comDevicePath(const std::string& deviceFolder, int n) {
    const std::string name = comDeviceName(n);
    if (name.empty())
        return {};
    if (deviceFolder.empty() || deviceFolder.back() == '/')
        return deviceFolder + name;
    return deviceFolder + "/" + name;
}
