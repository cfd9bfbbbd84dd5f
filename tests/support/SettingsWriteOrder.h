#pragma once

#include <string>
#include <vector>

namespace settings_order_detail {
// The keys after the window's and the port's, read and written in the same order.
inline std::vector<std::string> withCommonKeys(std::vector<std::string> first) {
    for (const char* name : {"C1", "C2", "C3", "Acc", "C4", "FilterInd", "StartLine",
                             "StartPolarity", "LivePort", "FinishAssign", "EventName", "FirstStart",
                             "StartInterval", "StartMode", "StartWindowBefore", "StartWindowAfter"})
        first.emplace_back(name);
    return first;
}
} // namespace settings_order_detail

// Every stored setting, in the order a load reads them.
inline const std::vector<std::string>& settingsReadOrder() {
    static const std::vector<std::string> order = settings_order_detail::withCommonKeys(
        {"Port", "Alg", "Left", "Top", "Width", "Height", "Sound"});
    return order;
}

// Every stored setting, in the order a save writes them.
inline const std::vector<std::string>& settingsWriteOrder() {
    static const std::vector<std::string> order = settings_order_detail::withCommonKeys(
        {"Left", "Top", "Width", "Height", "Sound", "Port", "Alg"});
    return order;
}
