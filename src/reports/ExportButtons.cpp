#include "reports/ExportButtons.h"

#include "timing/ProtocolTable.h"

ExportButtonStates DecideExportButtons(const ProtocolTable& table, bool printerInstalled,
                                       bool wordTemplateExists) {
    const bool save = table.RowCount() > 2;
    return {save, save && printerInstalled, save && wordTemplateExists, save, save};
}
