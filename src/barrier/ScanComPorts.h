#pragma once

#include <cstdint>

class SerialLine;

// Probes "COM" 1 to 16 in rising order, opening none of them. Bit n - 1 of the result is set for
// each port found; bits 16 to 31 hold the highest port found (0 when none was).
std::uint32_t scanComPorts(SerialLine& line);

// Adds port n to a mask as the scan does: sets its bit and makes n the highest port.
std::uint32_t addToPortMask(std::uint32_t mask, int n);
