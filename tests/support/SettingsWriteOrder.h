#pragma once

#include <string>
#include <vector>

// Every stored setting, in the order a save writes them.
inline const std::vector<std::string>& settingsWriteOrder() {
    static const std::vector<std::string> order = {"Left",
                                                   "Top",
                                                   "Width",
                                                   "Height",
                                                   "Sound",
                                                   "Port",
                                                   "Alg",
                                                   "C1",
                                                   "C2",
                                                   "C3",
                                                   "Acc",
                                                   "C4",
                                                   "FilterInd",
                                                   "StartLine",
                                                   "StartPolarity",
                                                   "LivePort",
                                                   "FinishAssign",
                                                   "EventName",
                                                   "FirstStart",
                                                   "StartInterval",
                                                   "StartMode",
                                                   "StartWindowBefore",
                                                   "StartWindowAfter"};
    return order;
}
