#pragma once

#include <QString>

#include <string>

class AutomationFactory;
class ProtocolTable;
class ScreenCursor;

// How the word processor is left: 0 shows the saved document, 1 saves it and closes.
enum class WordExportMode { Show = 0, SaveAndClose = 1 };

// The protocol as the word processor receives it: rows 0 to RowCount - 2 (the last row never),
// all five cells tab-separated, each row ending in CR LF. A cell holding a double quote or a byte
// from 0 to 32 stands in double quotes with inner quotes doubled; every other cell unchanged.
std::string WordProtocolText(const ProtocolTable& table);

// Inserts the protocol as a table into the template document and saves it under fileName, by
// "Word.Basic" commands. Any failure ends the commands silently; the server object is released
// and the cursor set back to the default in every case.
void ExportToWord(AutomationFactory& automation, ScreenCursor& cursor, const ProtocolTable& table,
                  const QString& templatePath, WordExportMode mode, const QString& fileName);
