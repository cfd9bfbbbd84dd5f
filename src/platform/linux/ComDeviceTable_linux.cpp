#include "platform/ComDeviceTable.h"

std::string comDevicePath(const std::string& deviceFolder, int n) {
    std::string name;
    if (n >= 1 && n <= 4)
        name = "ttyS" + std::to_string(n - 1);
    else if (n >= 5 && n <= 12)
        name = "ttyUSB" + std::to_string(n - 5);
    else if (n >= 13 && n <= 16)
        name = "ttyACM" + std::to_string(n - 13);
    else
        return {};
    if (deviceFolder.empty() || deviceFolder.back() == '/')
        return deviceFolder + name;
    return deviceFolder + "/" + name;
}
