#include "reports/CsvFile.h"

#include "base/CsvField.h"
#include "base/FileEncoding.h"
#include "base/files/AtomicFileWriter.h"
#include "reports/ProtocolFile.h"

std::string csvFileText(const ProtocolContent& table) {
    std::string out;
    out.reserve(static_cast<std::size_t>(table.rowCount()) * 40);
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            if (c > 0)
                out.push_back(';');
            out += csvField(table.getCell(c, r));
        }
        out += "\r\n";
    }
    return toFileEncoding(out);
}

std::optional<ErrorBoxMessage> saveCsvFile(const ProtocolContent& table, const QString& fileName) {
    if (!writeFileAtomically(fileName, csvFileText(table)))
        return writeErrorMessage(fileName);
    return std::nullopt;
}
