#pragma once

#include "settings/Registry.h"

#include <memory>

// The settings of the user on the system this program was built for (Linux: one file per key
// below the user's configuration folder).
std::unique_ptr<Registry> makeSystemRegistry();
