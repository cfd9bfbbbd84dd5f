/*
 * Drives a spreadsheet through automation calls by name: one call obtains the application, the
 * next opens a workbook, then values are written line by line and the columns fitted at the end.
 * The steps share the held connection and the current line number. Connecting has to succeed
 * first, because the other steps reach the application through excel(), which throws without a
 * connection.
 */
#include "reports/SpreadsheetWriter.h"

#include "reports/Automation.h"

namespace {
const std::string kProgId = "Excel.Application";
}

SpreadsheetWriter::SpreadsheetWriter(AutomationFactory& automation, QObject* owner)
    : QObject(owner), automation_(automation) {}

SpreadsheetWriter::~SpreadsheetWriter() = default;

bool SpreadsheetWriter::connectToSpreadsheet() {
    notInstalled_.reset();
    try {
        if (createNew) {
            excel_ = automation_.createObject(kProgId);
        } else {
            try {
                excel_ = automation_.getActiveObject(kProgId);
            } catch (const AutomationError&) {
                excel_ = automation_.createObject(kProgId);
            }
        }
    } catch (const AutomationNotInstalled& e) {
        notInstalled_ = e.what();
        return false;
    } catch (const AutomationError&) {
        return false;
    }
    // Outside the try block, so a failure here escapes as an exception instead of returning false.
    excel_->setProperty("visible", true);
    return true;
}

void SpreadsheetWriter::addWorkbook() {
    line = 1;
    asObject(excel().getProperty("Workbooks"), "Workbooks")->callMethod("add");
}

void SpreadsheetWriter::writeLine() {
    for (int i = 1; i <= static_cast<int>(values.size()); ++i) {
        const std::string& value = values[static_cast<std::size_t>(i - 1)];
        if (horizontal)
            excel().setIndexedProperty("Cells", {line, i}, value);
        else
            excel().setIndexedProperty("Cells", {i, line}, value);
    }
    // Advances only after all cells are written: a throw midway leaves line as it was. An empty
    // values list still uses up a line.
    ++line;
}

void SpreadsheetWriter::fitColumns() {
    asObject(excel().getProperty("cells"), "cells")->callMethod("select");
    const auto selection = asObject(excel().getProperty("Selection"), "Selection");
    asObject(selection->getProperty("Columns"), "Columns")->callMethod("Autofit");
}

AutomationObject& SpreadsheetWriter::excel() {
    if (!excel_)
        throw AutomationError("Keine Verbindung zur Tabellenkalkulation");
    return *excel_;
}
