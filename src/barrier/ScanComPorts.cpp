/*
 * Collects the port numbers that the probe finds into one mask.
 */
#include "barrier/ScanComPorts.h"

#include "barrier/SerialLine.h"

std::uint32_t addToPortMask(std::uint32_t mask, int n) {
    const auto un = static_cast<std::uint32_t>(n);
    // The old high half is dropped, so the last n added wins.
    return (1u << (un - 1)) | (mask & 0xFFFFu) | (un << 16);
}

std::uint32_t scanComPorts(SerialLine& line) {
    std::uint32_t mask = 0;
    for (int n = 1; n <= 16; ++n) {
        if (line.probe(n))
            mask = addToPortMask(mask, n);
    }
    return mask;
}
