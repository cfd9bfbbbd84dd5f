#pragma once

#include "timing/Participants.h"

#include <QString>

#include <optional>
#include <string>

class AutomationFactory;
class ProtocolContent;
class ScreenCursor;

// How the word processor is left: 0 shows the saved document, 1 saves it and closes.
enum class WordExportMode { Show = 0, SaveAndClose = 1 };

// The protocol as the word processor receives it: rows 0 to rowCount - 2 (the last row never),
// all five cells tab-separated, each row ending in CR LF. A cell holding a double quote or a byte
// from 0 to 32 stands in double quotes with inner quotes doubled; every other cell unchanged.
// With participants "Name", "Verein" and "Klasse" follow "Nr." as three more cells (empty for a
// number the list does not know), quoted by the same rule.
std::string wordProtocolText(const ProtocolContent& table,
                             const ParticipantList& participants = {});

// The template document to use: the one beside the program when it is there, else the user's own
// (userTemplate, in the data folder) when that is there, else the path beside the program. An
// empty userTemplate is never used. Looked up at every call, so a template put in place while
// the program runs is found.
QString chooseWordTemplate(const QString& besideProgram, const QString& userTemplate);

// Why an export to the word processor ended early: the server's message, whether the word
// processor (or a part it needs) is not installed, and whether the document had been saved
// before the failing call (only closing the word processor came after it).
struct WordExportFailure {
    std::string message;
    bool notInstalled = false;
    bool documentSaved = false;

    bool operator==(const WordExportFailure&) const = default;
};

// Inserts the protocol as a table into the template document (an empty templatePath: a new,
// empty document) and saves it under fileName, by "Word.Basic" commands. The first failing command
// ends the commands and is returned; nothing is shown here. The server object is released and the
// cursor set back to the default in every case. With participants the table has their three
// columns too.
std::optional<WordExportFailure> exportToWord(AutomationFactory& automation, ScreenCursor& cursor,
                                              const ProtocolContent& table,
                                              const QString& templatePath, WordExportMode mode,
                                              const QString& fileName,
                                              const ParticipantList& participants = {});
