#pragma once

#include "base/TextLines.h"
#include "reports/ErrorBoxMessage.h"
#include "timing/ProtocolTable.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Values that travel with the protocol through the text file and have no other effect.
struct ProtocolFileSettings {
    bool generalSettings = false;
    std::vector<std::string> userSettings;
};

// The protocol text file as bytes (Windows-1252): four settings lines, the layout line, then one
// comma list per table row from the header row on; every line ends with CR LF.
std::string protocolFileText(const ProtocolContent& table, const ProtocolFileSettings& settings);

// Writes the protocol text file. On failure returns the write-error box; the previous file and
// the table are unchanged.
std::optional<ErrorBoxMessage> saveProtocolFile(const ProtocolContent& table,
                                                const ProtocolFileSettings& settings,
                                                const QString& fileName);

// The box every failed write of the text, CSV and autosave files shows.
ErrorBoxMessage writeErrorMessage(const QString& fileName);
// The box a file that is no protocol shows.
ErrorBoxMessage notAProtocolMessage(const QString& fileName);
// The box for a file of fixed name (the report, the autosave) that is a symbolic link and so
// was not written.
ErrorBoxMessage symbolicLinkRefusedMessage(const QString& fileName);

// The box that names the rows whose hidden tick cell is not a number, or nothing when every
// row's is empty or a number (or, on a row with a status, the former state the status keeps).
std::optional<ErrorBoxMessage> unreadableTickMessage(const ProtocolContent& table,
                                                     const QString& fileName);

// What a protocol text file holds. generalSettingsFlag is empty when the file has no
// "GenerelSettings" line, which leaves the program's flag as it is.
struct ProtocolFileContent {
    std::optional<bool> generalSettingsFlag;
    std::vector<std::string> userSettings;
    std::vector<ProtocolTable::Row> rows;
};

// Parses the bytes of a protocol text file (Windows-1252) into UTF-8 texts; empty when it is not
// one: a settings line that is tested but has no field, "GenerelSettings" without its value, a
// file ending before the settings tests are done, a row line with more than five fields, or fewer
// than two row lines (a protocol always has its header and one data row). Row lines with fewer
// fields get empty cells.
std::optional<ProtocolFileContent> parseProtocolFile(std::string_view bytes);

enum class LoadStatus {
    Loaded,
    // Missing, locked or unreadable: table and settings are unchanged, nothing is shown.
    Unreadable,
    // Read, but not a protocol: table and settings are unchanged, error holds the box to show.
    Malformed,
    // Not a regular file, or larger than kWholeFileLimit: never read, table and settings are
    // unchanged, error holds the box naming the reason.
    Refused,
};

struct LoadResult {
    LoadStatus status = LoadStatus::Unreadable;
    std::optional<ErrorBoxMessage> error;

    bool loaded() const { return status == LoadStatus::Loaded; }
};

// Replaces the table (header row included) and the settings by the file's content, then puts the
// rows into ascending order of "Platz" when sorting is switched on. The table ends with
// Modified true. Only a file that parses completely touches the table. A loaded file with a
// tick cell that is no number (edited by hand) is loaded all the same, with
// unreadableTickMessage as its error.
LoadResult loadProtocolFile(ProtocolTable& table, ProtocolFileSettings& settings,
                            const QString& fileName);

// The name the protocol is saved under at shutdown: the title with ".txt", no folder, so it lands
// in the current folder.
QString autosaveFileName(const QString& applicationTitle);

// Before the autosave replaces fileName with newBytes: an old file that differs and holds at
// least one competitor (or cannot be read) is renamed to "<title>-yyyy-mm-dd-hh-mm.txt" beside
// it, from its own modification time, with "-2", "-3" ... added where that name is taken (by a
// symbolic link too, which is left alone).
// Returns the new name, an empty name when nothing needed keeping, or nothing when the old file
// could not be moved.
std::optional<QString> keepOldAutosave(const QString& fileName, std::string_view newBytes,
                                       const QString& applicationTitle);

// The last step of the main window's shutdown: saves the protocol, whatever it holds, under
// autosaveFileName, after keeping an older race as keepOldAutosave says. Returns the
// write-error box to show before the program ends; then the old file is as it was. A symbolic
// link under that name is neither written through nor moved: its own box says so.
std::optional<ErrorBoxMessage> autosaveProtocol(const ProtocolContent& table,
                                                const ProtocolFileSettings& settings,
                                                const QString& applicationTitle);
