/*
 * Turns two modem-status words and the driver's change counts into single edges, line by line in
 * the order of the watched list. edgeCount settles how many edges a line gets; lineEdges replays
 * them so that the last lands on the present level.
 */
#include "barrier/LineEdge.h"

const char* modemLineName(ModemLine line) {
    switch (line) {
    case ModemLine::Dsr:
        return "DSR";
    case ModemLine::Cts:
        return "CTS";
    case ModemLine::Dcd:
        return "DCD";
    case ModemLine::Ring:
        return "RI";
    }
    return "?";
}

namespace {
// How many edges of one line the levels and the driver's count make together.
int edgeCount(ModemLine line, bool wasOn, bool isOn, int counted) {
    int n = counted < 0 ? 0 : counted;
    // Odd counts belong to changed levels: 2 on a changed line becomes 1, while 1 at an unchanged
    // level becomes 2 for RI and 0 otherwise.
    if ((n % 2 == 1) != (wasOn != isOn)) {
        if (line == ModemLine::Ring && n % 2 == 1)
            ++n;
        else
            n = n == 0 ? 1 : n - 1;
    }
    // The cap keeps odd or even, so 19 becomes 15 and 18 becomes 16.
    if (n > kMaxEdgesPerWake)
        n = kMaxEdgesPerWake - ((n - kMaxEdgesPerWake) % 2);
    return n;
}
} // namespace

WakeEdges lineEdges(std::uint32_t previous, std::uint32_t now,
                    const SerialLine::LineChanges& counted, const std::vector<ModemLine>& watched) {
    std::uint32_t watchedBits = 0;
    for (const ModemLine line : watched)
        watchedBits |= modemBit(line);
    // Watched lines start from their old level, to be switched edge by edge below.
    std::uint32_t running = (previous & watchedBits) | (now & ~watchedBits);

    WakeEdges result;
    for (const ModemLine line : watched) {
        const std::uint32_t bit = modemBit(line);
        const bool isOn = (now & bit) != 0;
        const int n = edgeCount(line, (previous & bit) != 0, isOn, counted.of(line));
        for (int i = 0; i < n && result.count < static_cast<int>(result.edges.size()); ++i) {
            // The last edge reaches now's level; the ones before alternate back from it.
            const bool levelOn = ((n - 1 - i) % 2 == 0) ? isOn : !isOn;
            running = levelOn ? (running | bit) : (running & ~bit);
            result.edges[static_cast<std::size_t>(result.count++)] = {line, running};
        }
    }
    return result;
}
