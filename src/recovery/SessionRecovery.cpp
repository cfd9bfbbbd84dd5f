/*
 * Decides what a restart offers and restores from a kept protocol and race state. Both
 * countCompetitors overloads feed their rows to count, and anyCompetitorRunning, raceGoesOn and
 * raceToRestore rest on those counts, so a single rule settles who is on the course. Nothing here
 * keeps state between calls.
 */
#include "recovery/SessionRecovery.h"

#include "timing/ProtocolTable.h"

namespace {
// A row with neither number nor tick is skipped, even when it holds a time. Number 7 with a tick
// and no time raises both counts; once it has a time it raises only competitors.
void count(const std::string& number, const std::string& time, const std::string& tick,
           CompetitorCount& into) {
    const bool started = !tick.empty();
    if (!started && number.empty())
        return;
    ++into.competitors;
    if (started && time.empty())
        ++into.onCourse;
}
} // namespace

bool anyCompetitorRunning(const ProtocolContent& table) {
    return countCompetitors(table).onCourse > 0;
}

CompetitorCount countCompetitors(const ProtocolContent& table) {
    CompetitorCount counted;
    for (int r = 1; r < table.rowCount(); ++r)
        count(table.getCell(ProtocolTable::kColNumber, r),
              table.getCell(ProtocolTable::kColTime, r), table.getCell(ProtocolTable::kColTick, r),
              counted);
    return counted;
}

CompetitorCount countCompetitors(const std::vector<ProtocolContent::Row>& rows) {
    CompetitorCount counted;
    for (std::size_t r = 1; r < rows.size(); ++r)
        count(rows[r][ProtocolTable::kColNumber], rows[r][ProtocolTable::kColTime],
              rows[r][ProtocolTable::kColTick], counted);
    return counted;
}

bool raceGoesOn(const RaceRecoveryState& race, const ProtocolContent& table) {
    return (race.started && !race.ended) || anyCompetitorRunning(table);
}

std::string recoveryQuestion(const CompetitorCount& kept) {
    std::string text = "Protokoll der letzten Sitzung wiederherstellen?\n";
    if (kept.competitors == 0)
        return text + "Keine Teilnehmer.";
    text += std::to_string(kept.competitors) + " Teilnehmer, ";
    if (kept.onCourse == 0)
        return text + "keiner auf der Strecke.";
    return text + "davon " + std::to_string(kept.onCourse) + " auf der Strecke.";
}

RaceRestore raceToRestore(const RecoveryState& kept, const std::string& currentBootId,
                          const ProtocolContent& table) {
    // Two empty ids would compare equal, so an empty current id is ruled out first.
    const bool sameBoot = !currentBootId.empty() && kept.bootId == currentBootId;
    if (!sameBoot && (kept.race.started || anyCompetitorRunning(table)))
        return {kRaceEndedByReboot, true, false};
    // Also reached on another boot when nothing had started: the kept race comes back as it was,
    // with sameBoot false.
    return {kept.race, false, sameBoot};
}
