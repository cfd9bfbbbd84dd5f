/*
 * Fills a spreadsheet over an automation connection that Connect stores and the later calls share.
 * AddWorkbook resets the line counter, WriteLine moves it on by one per call, and FitColumns works
 * on whatever sheet is active at that moment. Values stays filled after a write, so the caller
 * replaces it between lines.
 */
#include "reports/TExcel.h"

#include "reports/Automation.h"

namespace {
const std::string kProgId = "Excel.Application";
}

TExcel::TExcel(AutomationFactory& automation, QObject* owner)
    : QObject(owner), automation_(automation) {}

TExcel::~TExcel() = default;

bool TExcel::Connect() {
    notInstalled_.reset();
    try {
        if (ExcelNew) {
            excel_ = automation_.createObject(kProgId);
        } else {
            // Having no running instance is an expected case: the inner handler starts a new one,
            // and if that fails too, the outer handlers decide the result.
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
    excel_->setProperty("visible", true);
    return true;
}

void TExcel::AddWorkbook() {
    line = 1;
    AsObject(excel().getProperty("Workbooks"), "Workbooks")->callMethod("add");
}

void TExcel::WriteLine() {
    for (int i = 1; i <= static_cast<int>(Values.size()); ++i) {
        const std::string& value = Values[static_cast<std::size_t>(i - 1)];
        if (Horizontal)
            excel().setIndexedProperty("Cells", {line, i}, value);
        else
            excel().setIndexedProperty("Cells", {i, line}, value);
    }
    ++line;
}

void TExcel::FitColumns() {
    AsObject(excel().getProperty("cells"), "cells")->callMethod("select");
    const auto selection = AsObject(excel().getProperty("Selection"), "Selection");
    AsObject(selection->getProperty("Columns"), "Columns")->callMethod("Autofit");
}

AutomationObject& TExcel::excel() {
    if (!excel_)
        throw AutomationError("Keine Verbindung zur Tabellenkalkulation");
    return *excel_;
}
