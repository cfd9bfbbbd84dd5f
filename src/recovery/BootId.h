#pragma once

#include <string>

// Names the machine's current boot. Tick readings compare with each other only under the same
// boot: the tick counter starts again at every boot.
class BootId {
public:
    virtual ~BootId() = default;
    // Empty when the system does not tell.
    virtual std::string current() const = 0;
};
