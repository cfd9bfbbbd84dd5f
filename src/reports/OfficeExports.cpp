#include "reports/OfficeExports.h"

#include "reports/TExcel.h"
#include "reports/TimeStampName.h"
#include "timing/ProtocolTable.h"

#include <memory>

std::vector<std::vector<std::string>> SpreadsheetLines(const ProtocolTable& table) {
    int rows = table.RowCount();
    if (table.GetCell(ProtocolTable::kColNumber, rows - 1).empty())
        --rows;
    std::vector<std::vector<std::string>> lines;
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> values;
        for (int c = 0; c <= table.ColCount() - 2; ++c) {
            std::string text = table.GetCell(c, r);
            if (const auto comma = text.find(','); comma != std::string::npos && text.size() < 5)
                text[comma] = '.';
            // Each cell stays one value, also one holding a double quote.
            values.push_back(std::move(text));
        }
        lines.push_back(std::move(values));
    }
    return lines;
}

OfficeExports::OfficeExports(AutomationFactory& automation, ScreenCursor& cursor, QObject* owner)
    : automation_(automation), cursor_(cursor), owner_(owner) {}

void OfficeExports::ExportToWord(const ProtocolTable& table, const QString& templatePath,
                                 WordExportMode mode, const QString& fileName) {
    ::ExportToWord(automation_, cursor_, table, templatePath, mode, fileName);
}

void OfficeExports::sbWordClick(const ProtocolTable& table, const QString& templatePath) {
    ExportToWord(table, templatePath, WordExportMode::Show,
                 QString::fromLatin1(TimeStampName() + ".doc"));
}

void OfficeExports::sbExcelClick(const ProtocolTable& table) {
    // Destroyed at the end, also when a call fails; the spreadsheet stays open.
    const auto excel = std::make_unique<TExcel>(automation_, owner_);
    if (!excel->Connect())
        return;
    excel->AddWorkbook();
    for (auto& values : SpreadsheetLines(table)) {
        excel->Values = std::move(values);
        excel->WriteLine();
    }
    excel->FitColumns();
}
