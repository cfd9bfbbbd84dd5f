#pragma once

class ProtocolContent;

// The two office programs an export goes to, each with its button.
enum class OfficeProgram { WordProcessor, Spreadsheet };

// Enabled states of the protocol panel's buttons; loadButton and the print shortcut Alt+D are
// always enabled and so are not part of it.
struct ExportButtonStates {
    bool saveButton = false;
    bool printButton = false;
    bool wordButton = false;
    bool spreadsheetButton = false;
    bool htmlButton = false;

    bool operator==(const ExportButtonStates&) const = default;
};

// The decision behind UpdateExportButtons: everything needs more than the header and one data
// row; printing also an installed printer, the word processor also the template document.
ExportButtonStates decideExportButtons(const ProtocolContent& table, bool printerInstalled,
                                       bool wordTemplateExists);
