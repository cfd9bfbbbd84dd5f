#include "recovery/SessionRecovery.h"

#include "timing/ProtocolTable.h"

bool AnyCompetitorRunning(const ProtocolTable& table) {
    for (int r = 1; r < table.RowCount(); ++r) {
        if (!table.GetCell(ProtocolTable::kColTick, r).empty() &&
            table.GetCell(ProtocolTable::kColTime, r).empty())
            return true;
    }
    return false;
}

RaceRestore RaceToRestore(const RecoveryState& kept, const std::string& currentBootId,
                          const ProtocolTable& table) {
    const bool sameBoot = !currentBootId.empty() && kept.bootId == currentBootId;
    if (!sameBoot && (kept.race.started || AnyCompetitorRunning(table)))
        return {kRaceEndedByReboot, true};
    return {kept.race, false};
}
