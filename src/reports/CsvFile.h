#pragma once

#include "reports/ErrorBoxMessage.h"
#include "timing/Participants.h"
#include "timing/ProtocolTable.h"

#include <QString>

#include <optional>
#include <string>

// The CSV file as bytes (Windows-1252): every table row from the header row on, cells as
// csvField writes them (quoted when they hold ";", a quote or a line break, formula-like text
// marked with ') and joined by ";", each line ended by CR LF. The program never reads it back.
// With participants "Name", "Verein" and "Klasse" follow "Nr." (a number the list does not know
// has them empty); a letter Windows-1252 lacks becomes '?'.
std::string csvFileText(const ProtocolContent& table, const ParticipantList& participants = {});

// Writes the CSV file. On failure returns the write-error box; the previous file is unchanged.
// A file that names riders is for its owner only (0600).
std::optional<ErrorBoxMessage> saveCsvFile(const ProtocolContent& table, const QString& fileName,
                                           const ParticipantList& participants = {});
