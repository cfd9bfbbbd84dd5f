#pragma once

class ProtocolTable;

// Enabled states of the protocol panel's buttons; sbLoad and the print shortcut Alt+D are always
// enabled and so are not part of it.
struct ExportButtonStates {
    bool sbSave = false;
    bool sbPrint = false;
    bool sbWord = false;
    bool sbExcel = false;
    bool sbHTML = false;

    bool operator==(const ExportButtonStates&) const = default;
};

// The decision behind UpdateExportButtons: everything needs more than the header and one data
// row; printing also an installed printer, the word processor also the template document.
ExportButtonStates DecideExportButtons(const ProtocolTable& table, bool printerInstalled,
                                       bool wordTemplateExists);
