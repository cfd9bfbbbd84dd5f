#pragma once

#include "recovery/BootId.h"

// The kernel's random identifier of this boot (Linux: /proc/sys/kernel/random/boot_id).
class SystemBootId : public BootId {
public:
    std::string current() const override;
};
