/*
 * Decides which race state a restored session gets: the kept one, or the ended one when start
 * ticks of another boot would be in use.
 */
#include "recovery/SessionRecovery.h"

#include "timing/ProtocolTable.h"

bool anyCompetitorRunning(const ProtocolContent& table) {
    for (int r = 1; r < table.rowCount(); ++r) {
        if (!table.getCell(ProtocolTable::kColTick, r).empty() &&
            table.getCell(ProtocolTable::kColTime, r).empty())
            return true;
    }
    return false;
}

RaceRestore raceToRestore(const RecoveryState& kept, const std::string& currentBootId,
                          const ProtocolContent& table) {
    const bool sameBoot = !currentBootId.empty() && kept.bootId == currentBootId;
    // After a reboot with no race started and nobody running, the kept state still applies.
    if (!sameBoot && (kept.race.started || anyCompetitorRunning(table)))
        return {kRaceEndedByReboot, true};
    return {kept.race, false};
}
