#include "barrier/LineEdge.h"

DsrEdges dsrEdgeStatuses(std::uint32_t previous, std::uint32_t now, int dsrChanges) {
    const bool wasOn = (previous & ModemStatus::kDsrOn) != 0;
    const bool isOn = (now & ModemStatus::kDsrOn) != 0;
    int n = dsrChanges < 0 ? 0 : dsrChanges;
    if ((n % 2 == 1) != (wasOn != isOn))
        n = n == 0 ? 1 : n - 1;
    if (n > kMaxEdgesPerWake)
        n = kMaxEdgesPerWake - ((n - kMaxEdgesPerWake) % 2);

    DsrEdges edges;
    edges.count = n;
    const std::uint32_t off = now & ~ModemStatus::kDsrOn;
    const std::uint32_t on = now | ModemStatus::kDsrOn;
    for (int i = 0; i < n; ++i) {
        // The last edge reaches now's level; the ones before alternate back from it.
        const bool levelOn = ((n - 1 - i) % 2 == 0) ? isOn : !isOn;
        edges.status[static_cast<std::size_t>(i)] = levelOn ? on : off;
    }
    return edges;
}
