#pragma once

#include "recovery/RecoveryFile.h"
#include "timing/RaceControl.h"

#include <string>
#include <vector>

class ProtocolContent;

// The race rules of restoring a crashed session, apart from the window that asks and shows.

// Whether a competitor of the protocol is on the course: started (a tick kept) without a time.
bool anyCompetitorRunning(const ProtocolContent& table);

// The competitors of a protocol: the rows with a start number or a start, and of them those on
// the course (started without a time). The header row is no competitor.
struct CompetitorCount {
    int competitors = 0;
    int onCourse = 0;

    bool operator==(const CompetitorCount&) const = default;
};
CompetitorCount countCompetitors(const ProtocolContent& table);
// The same of a protocol's rows as a file holds them, the header row first.
CompetitorCount countCompetitors(const std::vector<ProtocolContent::Row>& rows);

// Whether the race still runs at the end of a session: started and not ended, or someone on
// the course (a late start after END). Then a normal end of the program keeps the recovery file,
// and the next start offers the race back as after a crash.
bool raceGoesOn(const RaceRecoveryState& race, const ProtocolContent& table);

// The start-up question that offers a kept session back, with what it brings back:
// "Protokoll der letzten Sitzung wiederherstellen?" and below it "12 Teilnehmer, davon 3 auf der
// Strecke." ("keiner auf der Strecke" when nobody is out; "Keine Teilnehmer." for none).
std::string recoveryQuestion(const CompetitorCount& kept);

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
    // The kept session ran on this boot: its ticks (the open finish and start times, the start
    // schedule's mapping) mean the same here.
    bool sameBoot = false;
};

// What race control is restored to, once the protocol of the kept session is back in table.
// The tick counter starts again at every boot: kept start ticks of another boot mean nothing
// here, so the race stands ended and no clock runs from them. An unknown boot (empty id)
// never counts as the same boot.
RaceRestore raceToRestore(const RecoveryState& kept, const std::string& currentBootId,
                          const ProtocolContent& table);
