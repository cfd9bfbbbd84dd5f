#include "reports/CsvFile.h"

#include "reports/AtomicFileWriter.h"
#include "reports/ProtocolFile.h"

std::string CsvFileText(const ProtocolTable& table) {
    std::string out;
    out.reserve(static_cast<std::size_t>(table.RowCount()) * 40);
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            if (c > 0)
                out.push_back(';');
            out += table.GetCell(c, r);
        }
        out += "\r\n";
    }
    return out;
}

std::optional<ErrorBoxMessage> SaveCsvFile(const ProtocolTable& table, const QString& fileName) {
    if (!WriteFileAtomically(fileName, CsvFileText(table)))
        return WriteErrorMessage(fileName);
    return std::nullopt;
}
