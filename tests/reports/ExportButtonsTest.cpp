/*
 * Runs decideExportButtons over row counts on both sides of the limit, with and without a printer
 * and a Word template. Two rows switch everything off; from three on, save, excel and html are on,
 * print follows the printer and word follows the template.
 */
#include "reports/ExportButtons.h"

#include "timing/ProtocolTable.h"

#include <gtest/gtest.h>

TEST(ExportButtons, EnabledStates) {
    struct Case {
        int rows;
        bool printer;
        bool wordTemplate;
        ExportButtonStates expected; // save, print, word, excel, html
    };
    const Case cases[] = {
        {2, false, false, {false, false, false, false, false}},
        {2, true, true, {false, false, false, false, false}},
        {3, false, false, {true, false, false, true, true}},
        {3, true, false, {true, true, false, true, true}},
        {3, false, true, {true, false, true, true, true}},
        {3, true, true, {true, true, true, true, true}},
        {200, true, false, {true, true, false, true, true}},
    };
    for (const auto& c : cases) {
        ProtocolTable table;
        // Just the row count is set and the cells get no text, so the expected states cannot
        // depend on what a row holds.
        table.setRowCount(c.rows);
        EXPECT_EQ(decideExportButtons(table, c.printer, c.wordTemplate), c.expected)
            << c.rows << " rows, printer " << c.printer << ", template " << c.wordTemplate;
    }
}
