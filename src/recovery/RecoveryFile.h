#pragma once

#include "reports/ProtocolFile.h"
#include "timing/OpenFinishTimes.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include "timing/Participants.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The riders of the loaded participant list as the recovery keeps them: shared, since a snapshot
// follows every change and the list changes only with a load. Compared by its riders.
struct KeptParticipants {
    std::shared_ptr<const ParticipantList> list;

    const ParticipantList& riders() const {
        static const ParticipantList none;
        return list ? *list : none;
    }
    bool operator==(const KeptParticipants& other) const { return riders() == other.riders(); }
};

// What the recovery file keeps beside the protocol to let a race go on after a crash.
struct RecoveryState {
    // The boot the tick readings belong to; empty when unknown, which never matches a boot.
    std::string bootId;
    RaceRecoveryState race;
    // The table's sort switch and its current row.
    bool canSort = false;
    int currentRow = 1;
    // The finish times no competitor has been given yet, oldest first.
    OpenFinishTimes openFinish;
    // The participant list's riders; none without a list.
    KeptParticipants participants;
    // Race control's start order (the loaded start list or participant list), which the plan
    // is made over; empty without a list.
    std::vector<std::string> startOrder;
    // The start schedule's mapping, departures, open start times and missed windows.
    ScheduleRecoveryState schedule;

    bool operator==(const RecoveryState&) const = default;
};

// What the window hands to the recovery store after a change. Taking it only copies: the
// store's thread turns it into text.
struct RecoverySnapshot {
    // A copy of the protocol's content.
    ProtocolContent table;
    ProtocolFileSettings settings;
    RecoveryState state;
};

RecoverySnapshot takeRecoverySnapshot(const ProtocolContent& table,
                                      const ProtocolFileSettings& settings, RecoveryState state);

// The recovery file: the protocol text, a NUL byte, then the state as "Key=Value" lines:
//
//   RaceTimerRecovery=1, BootId=<id>, RaceStarted=0|1, raceStartTick=<ticks>, Clock=0|1,
//   Ended=0|1, Start=0|1, Stop=0|1, canSort=0|1, currentRow=<row>
//
// one per line with CR LF, in this order (the reader takes them in any order, each once); then,
// only while open finish times wait, OpenFinish=<tick>,<tick>,... (oldest first), which a file
// may lack: it then has none; then, only with a participant list, one line per rider in the
// list's order, Participant=<number>;<name>;<club>;<category>;<planned start>, each text UTF-8
// with '%', ';' and the control characters written as %XX (hexadecimal). A file without them
// has no participants. Then, each only while it has something to keep:
//
//   StartOrder=<number>;<number>;...          the start order, escaped as the riders' fields
//   ScheduleClock=<yyyy-mm-dd>;<wallMs>;<tick> the schedule's mapping of the clock of day
//   Departure=<number>;<tick>;<offsetMs>      one per departure at the start gate, in order
//   OpenStart=<tick>,<tick>,...               the open start times, oldest first
//   MissedStart=<number>                      one per missed window waiting, oldest first
//
// A file without them has no start order and no schedule to keep.
//
// The protocol reader ends a text at its first NUL byte, so the file also loads as a protocol
// through the ordinary load command, and the state stays out of the reader's sight.
std::string recoveryFileBytes(const RecoverySnapshot& snapshot);

// The state of a recovery file; empty when the file is not one: no state after a NUL byte, a
// state line missing, repeated, unknown or out of range, or a protocol part that is no protocol.
std::optional<RecoveryState> parseRecoveryFile(std::string_view bytes);
