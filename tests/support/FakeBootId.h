#pragma once

#include "recovery/BootId.h"

#include <string>

// A boot identity the test sets; "" stands for a system that does not tell.
class FakeBootId : public BootId {
public:
    explicit FakeBootId(std::string id = "boot-a") : id(std::move(id)) {}
    std::string current() const override { return id; }
    std::string id;
};
