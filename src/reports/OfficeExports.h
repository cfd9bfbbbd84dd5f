#pragma once

#include "reports/WordExport.h"

#include <string>
#include <vector>

class AutomationFactory;
class ProtocolTable;
class QObject;
class ScreenCursor;

// The values the spreadsheet export writes, one list per worksheet row: rows 0 to n - 1, where
// n leaves out the last row when its "Nr." is empty, and all columns but the hidden one. A text
// shorter than 5 characters has its first comma turned into a point ("0,00" -> "0.00").
std::vector<std::vector<std::string>> SpreadsheetLines(const ProtocolTable& table);

// The protocol panel's office exports: the word processor ("Word.Basic") and the spreadsheet
// ("Excel.Application"). The main window calls the handlers with its table.
class OfficeExports {
public:
    // owner: the parent of the spreadsheet component while an export runs (the main window).
    OfficeExports(AutomationFactory& automation, ScreenCursor& cursor, QObject* owner = nullptr);

    void ExportToWord(const ProtocolTable& table, const QString& templatePath, WordExportMode mode,
                      const QString& fileName);
    // The document named by the current date and time, left open in the word processor.
    void sbWordClick(const ProtocolTable& table, const QString& templatePath);
    // A new workbook filled with the protocol and left open, unsaved. Without a spreadsheet
    // nothing happens; a failure once connected escapes as AutomationError (a RaceTimerError).
    void sbExcelClick(const ProtocolTable& table);

private:
    AutomationFactory& automation_;
    ScreenCursor& cursor_;
    QObject* owner_;
};
