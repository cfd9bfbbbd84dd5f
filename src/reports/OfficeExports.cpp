/*
 * Turns the protocol table, with the riders of a participant list where there is one, into a word
 * processor document or a spreadsheet. Both Word handlers go through the one member that passes
 * the stored automation factory and cursor on, and differ in mode and in what becomes of a
 * failure: one raises it, the other drops it. The spreadsheet path first builds its lines as plain
 * text, then feeds them one by one to a writer that lives for a single export.
 */
#include "reports/OfficeExports.h"

#include "base/RaceTimerError.h"
#include "base/Utf8Text.h"
#include "base/files/TimeStampName.h"
#include "reports/ParticipantCells.h"
#include "reports/SpreadsheetWriter.h"
#include "timing/ProtocolTable.h"

#include <memory>

// The table needs at least one row, because the last row's number is read without a check. Only
// that row can be dropped; an empty number further up stays in the output.
std::vector<std::vector<std::string>> spreadsheetLines(const ProtocolContent& table,
                                                       const ParticipantList& participants) {
    int rows = table.rowCount();
    if (table.getCell(ProtocolTable::kColNumber, rows - 1).empty())
        --rows;
    std::vector<std::vector<std::string>> lines;
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> values;
        // Stops before the last column, the hidden one.
        for (int c = 0; c <= table.colCount() - 2; ++c) {
            std::string text = table.getCell(c, r);
            if (const auto comma = text.find(',');
                comma != std::string::npos && charCount(text) < 5)
                text[comma] = '.';
            // Each cell stays one value, also one holding a double quote.
            values.push_back(std::move(text));
            // Row 0 gets the titles here and an unknown number gets three empty cells, so each
            // line grows by the same three values and the columns after "Nr." stay aligned.
            if (c == ProtocolContent::kColNumber && !participants.empty())
                for (std::string& name : participantCells(table, participants, r))
                    values.push_back(std::move(name));
        }
        lines.push_back(std::move(values));
    }
    return lines;
}

// The factory and the cursor are held by reference, so both must outlive this object.
OfficeExports::OfficeExports(AutomationFactory& automation, ScreenCursor& cursor, QObject* owner)
    : automation_(automation), cursor_(cursor), owner_(owner) {}

std::optional<WordExportFailure> OfficeExports::exportToWord(const ProtocolContent& table,
                                                             const QString& templatePath,
                                                             WordExportMode mode,
                                                             const QString& fileName,
                                                             const ParticipantList& participants) {
    // The leading :: reaches the free function; without it the name would find this member, which
    // does not take these arguments.
    return ::exportToWord(automation_, cursor_, table, templatePath, mode, fileName, participants);
}

std::string wordDocumentNotWritten(const QString& fileName) {
    return "Das Word-Dokument " + fileName.toStdString() + " wurde nicht geschrieben: ";
}

void OfficeExports::saveWordDocument(const ProtocolContent& table, const QString& templatePath,
                                     const QString& fileName, const ParticipantList& participants) {
    const auto failure =
        exportToWord(table, templatePath, WordExportMode::SaveAndClose, fileName, participants);
    // A word processor that would not close has still written the document; it stays open.
    if (!failure || failure->documentSaved)
        return;
    std::string text = wordDocumentNotWritten(fileName) + failure->message;
    // Only a missing word processor adds the installation hint; for other failures the text ends
    // with the reason.
    if (failure->notInstalled)
        text += ". Installieren Sie dazu LibreOffice Writer mit der Python-Anbindung (Pakete "
                "libreoffice-writer und python3-uno)";
    throw RaceTimerError(text);
}

void OfficeExports::openWordDocument(const ProtocolContent& table, const QString& templatePath,
                                     const QDateTime& localTime,
                                     const ParticipantList& participants) {
    // The returned failure is dropped on purpose.
    exportToWord(table, templatePath, WordExportMode::Show,
                 QString::fromLatin1(timeStampName(localTime) + ".doc"), participants);
}

void OfficeExports::openSpreadsheet(const ProtocolContent& table,
                                    const ParticipantList& participants) {
    // Destroyed at the end, also when a call fails; the spreadsheet stays open.
    const auto excel = std::make_unique<SpreadsheetWriter>(automation_, owner_);
    if (!excel->connectToSpreadsheet()) {
        // Said once per run: the operator learns what is missing, and later clicks stay quiet.
        if (excel->notInstalled() && !spreadsheetMissingTold_) {
            // Set before the throw, which leaves the function. A failure for another reason does
            // not set it, so the hint can still come at a later click.
            spreadsheetMissingTold_ = true;
            throw RaceTimerError(
                "Keine Tabellenkalkulation für „Datei in MS Excel“: " + *excel->notInstalled() +
                ". Installieren Sie dazu LibreOffice Calc mit der "
                "Python-Anbindung (Pakete libreoffice-calc und python3-uno)");
        }
        return;
    }
    excel->addWorkbook();
    // The lines are a temporary that lives as long as the loop, so each one can be moved out
    // instead of copied.
    for (auto& values : spreadsheetLines(table, participants)) {
        // writeLine takes no arguments: the line has to be in values before each call.
        excel->values = std::move(values);
        excel->writeLine();
    }
    excel->fitColumns();
}
