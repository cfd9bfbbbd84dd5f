#pragma once

#include "recovery/RecoveryFile.h"
#include "timing/RaceControl.h"

#include <string>

class ProtocolContent;

// The race rules of restoring a crashed session, apart from the window that asks and shows.

// Whether a competitor of the protocol is on the course: started (a tick kept) without a time.
bool anyCompetitorRunning(const ProtocolContent& table);

// Race control after a reboot: the race stands ended, no clock runs, START and STOP stay off
// until a row is selected.
inline constexpr RaceRecoveryState kRaceEndedByReboot{
    .started = false,
    .raceStartTick = 0,
    .clockRunning = false,
    .ended = true,
    .startEnabled = false,
    .stopEnabled = false,
};

struct RaceRestore {
    RaceRecoveryState race;
    // The machine has booted since the session was kept while the race or a competitor ran;
    // the operator must take the open times by hand.
    bool rebooted = false;
};

// What race control is restored to, once the protocol of the kept session is back in table.
// The tick counter starts again at every boot: kept start ticks of another boot mean nothing
// here, so the race stands ended and no clock runs from them. An unknown boot (empty id)
// never counts as the same boot.
RaceRestore raceToRestore(const RecoveryState& kept, const std::string& currentBootId,
                          const ProtocolContent& table);
