#pragma once

#include "reports/WordExport.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

class AutomationFactory;
class ProtocolContent;
class QObject;
class ScreenCursor;

// The values the spreadsheet export writes, one list per worksheet row: rows 0 to n - 1, where
// n leaves out the last row when its "Nr." is empty, and all columns but the hidden one. A text
// shorter than 5 characters has its first comma turned into a point ("0,00" -> "0.00"). With
// participants "Name", "Verein" and "Klasse" follow "Nr." (empty for a number the list does not
// know), each as it is.
std::vector<std::vector<std::string>> spreadsheetLines(const ProtocolContent& table,
                                                       const ParticipantList& participants = {});

// The protocol panel's office exports: the word processor ("Word.Basic") and the spreadsheet
// ("Excel.Application"). The main window calls the handlers with its table and the riders of
// the participant list (none: the protocol's columns only).
class OfficeExports {
public:
    // owner: the parent of the spreadsheet component while an export runs (the main window).
    OfficeExports(AutomationFactory& automation, ScreenCursor& cursor, QObject* owner = nullptr);

    std::optional<WordExportFailure> exportToWord(const ProtocolContent& table,
                                                  const QString& templatePath, WordExportMode mode,
                                                  const QString& fileName,
                                                  const ParticipantList& participants = {});
    // The document named by the local date and time of the click, left open in the word
    // processor. A failure is not shown: the operator sees the word processor come up, or not.
    void openWordDocument(const ProtocolContent& table, const QString& templatePath,
                          const QDateTime& localTime, const ParticipantList& participants = {});
    // The save dialog's Word type: the document under fileName, the word processor closed again.
    // A document that was not written raises a RaceTimerError that says so and why; a word
    // processor that only refuses to close is left open, quietly.
    void saveWordDocument(const ProtocolContent& table, const QString& templatePath,
                          const QString& fileName, const ParticipantList& participants = {});
    // A new workbook filled with the protocol and left open, unsaved. Where no spreadsheet is
    // installed, the first click raises a RaceTimerError saying what to install, later ones do
    // nothing; a spreadsheet that cannot be had otherwise does nothing either. A failure once
    // connected escapes as AutomationError (a RaceTimerError).
    void openSpreadsheet(const ProtocolContent& table, const ParticipantList& participants = {});

private:
    AutomationFactory& automation_;
    ScreenCursor& cursor_;
    QObject* owner_;
    bool spreadsheetMissingTold_ = false;
};

// The start of every message about a Word document that the save dialog's Word type did not
// write; the reason follows.
std::string wordDocumentNotWritten(const QString& fileName);
