#pragma once

#include "reports/ErrorBoxMessage.h"
#include "timing/ProtocolTable.h"

#include <QString>

#include <optional>
#include <string>

// The CSV file as bytes (Windows-1252): every table row from the header row on, cells as
// csvField writes them (quoted when they hold ";", a quote or a line break, formula-like text
// marked with ') and joined by ";", each line ended by CR LF. The program never reads it back.
std::string csvFileText(const ProtocolContent& table);

// Writes the CSV file. On failure returns the write-error box; the previous file is unchanged.
std::optional<ErrorBoxMessage> saveCsvFile(const ProtocolContent& table, const QString& fileName);
