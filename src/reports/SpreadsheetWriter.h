#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AutomationFactory;
class AutomationObject;

// One connection to the spreadsheet ("Excel.Application"), filled line by line. The owner
// destroys it with itself unless it was destroyed before; destroying it releases the
// spreadsheet, which stays open. Failing calls throw AutomationError.
class SpreadsheetWriter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ExcelNew MEMBER createNew)
    Q_PROPERTY(bool Horizontal MEMBER horizontal)
    Q_PROPERTY(int line MEMBER line)

public:
    explicit SpreadsheetWriter(AutomationFactory& automation, QObject* owner = nullptr);
    ~SpreadsheetWriter() override;

    // Connects (a running spreadsheet unless createNew, else a new one) and makes it visible;
    // false when no instance could be had.
    bool connectToSpreadsheet();
    // After a connectToSpreadsheet that returned false because no spreadsheet is installed: what is
    // missing.
    const std::optional<std::string>& notInstalled() const { return notInstalled_; }
    // Adds a new workbook and starts again at line 1.
    void addWorkbook();
    // Writes values into line `line` (a row, or a column when not horizontal), then advances.
    void writeLine();
    // Selects all cells of the active sheet and fits every column to its contents.
    void fitColumns();

    // true: always a new spreadsheet instance; false: a running one when there is one.
    bool createNew = false;
    bool horizontal = true;
    // 1-based row (or column) that writeLine fills next.
    int line = 1;
    std::vector<std::string> values;

private:
    AutomationObject& excel();

    AutomationFactory& automation_;
    std::shared_ptr<AutomationObject> excel_;
    std::optional<std::string> notInstalled_;
};
