#pragma once

#include "barrier/SerialLine.h"

#include <memory>

// The serial ports of the operating system this program was built for.
std::unique_ptr<SerialLine> makeSystemSerialLine();
