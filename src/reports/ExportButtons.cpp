/*
 * Derives the button states from the row count, header included: two rows disable everything,
 * three enable saving.
 */
#include "reports/ExportButtons.h"

#include "timing/ProtocolTable.h"

ExportButtonStates decideExportButtons(const ProtocolContent& table, bool printerInstalled,
                                       bool wordTemplateExists) {
    const bool save = table.rowCount() > 2;
    return {save, save && printerInstalled, save && wordTemplateExists, save, save};
}
