/*
 * Turns the protocol table into semicolon-separated text and puts it on the disk. csvFileText
 * builds all rows in memory and converts the encoding last; saveCsvFile then hands the bytes over
 * in a single call. A participant list changes both steps: it adds cells to the rows and selects
 * the owner-only writer.
 */
#include "reports/CsvFile.h"

#include "base/CsvField.h"
#include "base/FileEncoding.h"
#include "base/files/AtomicFileWriter.h"
#include "reports/ParticipantCells.h"
#include "reports/ProtocolFile.h"

std::string csvFileText(const ProtocolContent& table, const ParticipantList& participants) {
    const bool named = !participants.empty();
    std::string out;
    out.reserve(static_cast<std::size_t>(table.rowCount()) * (named ? 80 : 40));
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            if (c > 0)
                out.push_back(';');
            out += csvField(table.getCell(c, r));
            // Runs for the header row too, so participantCells must yield as many cells there as
            // for a rider, or the later columns would shift.
            if (named && c == ProtocolContent::kColNumber)
                for (const std::string& text : participantCells(table, participants, r)) {
                    out.push_back(';');
                    out += csvField(text);
                }
        }
        out += "\r\n";
    }
    return toFileEncoding(out);
}

std::optional<ErrorBoxMessage> saveCsvFile(const ProtocolContent& table, const QString& fileName,
                                           const ParticipantList& participants) {
    const std::string bytes = csvFileText(table, participants);
    const bool written = participants.empty() ? writeFileAtomically(fileName, bytes)
                                              : writeOwnerOnlyFileAtomically(fileName, bytes);
    if (!written)
        return writeErrorMessage(fileName);
    return std::nullopt;
}
