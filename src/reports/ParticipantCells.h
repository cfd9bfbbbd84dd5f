#pragma once

#include "timing/Participants.h"
#include "timing/ProtocolTable.h"

#include <array>
#include <string>

// The three columns the exports add after "Nr." when a participant list is loaded.
inline constexpr int kParticipantColumns = 3;

// Name, Verein and Klasse of a protocol row: the titles for the header row, the rider's texts,
// or three empty cells for a number the list does not know.
inline std::array<std::string, kParticipantColumns>
participantCells(const ProtocolContent& table, const ParticipantList& participants, int row) {
    if (row == 0)
        return {"Name", "Verein", "Klasse"};
    const Participant* rider = participants.find(table.getCell(ProtocolContent::kColNumber, row));
    if (rider == nullptr)
        return {};
    return {rider->name, rider->club, rider->category};
}
