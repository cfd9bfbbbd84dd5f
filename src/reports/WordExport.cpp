/*
 * Turns the protocol table into tab-separated text and drives the word processor through
 * automation commands to make a saved table document of it. The text builder quotes cells so that
 * tabs and line ends inside them cannot be taken for separators. The export inserts that text,
 * selects it and converts the selection, so the commands depend on their order. Template choice is
 * a separate step whose result the caller passes in as a path.
 */
#include "reports/WordExport.h"

#include "reports/Automation.h"
#include "reports/ParticipantCells.h"
#include "reports/ScreenCursor.h"
#include "timing/ProtocolTable.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace {

// The cast matters where char is signed: a Windows-1252 umlaut such as 0xFC would be negative,
// count as <= 32 and force quotes. An empty cell needs none.
bool needsQuotes(const std::string& cell) {
    return std::any_of(cell.begin(), cell.end(),
                       [](char c) { return c == '"' || static_cast<unsigned char>(c) <= 32; });
}

// Doubles each inner quote, so a"b becomes "a""b".
std::string quoted(const std::string& cell) {
    std::string out = "\"";
    for (char c : cell) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}
} // namespace

std::string wordProtocolText(const ProtocolContent& table, const ParticipantList& participants) {
    std::string text;
    const auto append = [&text](const std::string& cell) {
        text += needsQuotes(cell) ? quoted(cell) : cell;
    };
    // With five rows this writes rows 0 to 3; with none or one the bound is negative and the text
    // stays empty.
    for (int r = 0; r <= table.rowCount() - 2; ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            if (c > 0)
                text += '\t';
            append(table.getCell(c, r));
            if (c == ProtocolContent::kColNumber && !participants.empty())
                for (const std::string& name : participantCells(table, participants, r)) {
                    text += '\t';
                    append(name);
                }
        }
        text += "\r\n";
    }
    return text;
}

std::optional<WordExportFailure> exportToWord(AutomationFactory& automation, ScreenCursor& cursor,
                                              const ProtocolContent& table,
                                              const QString& templatePath, WordExportMode mode,
                                              const QString& fileName,
                                              const ParticipantList& participants) {
    cursor.setScreenCursor(ScreenCursorShape::HourGlass);
    // The default cursor comes back however the export ends.
    const auto restore =
        qScopeGuard([&cursor] { cursor.setScreenCursor(ScreenCursorShape::Default); });
    std::shared_ptr<AutomationObject> word;
    std::optional<WordExportFailure> failure;
    bool saved = false;
    try {
        word = automation.createObject("Word.Basic");
        word->callMethod(mode == WordExportMode::Show ? "AppMaximize" : "AppMinimize");
        if (templatePath.isEmpty())
            word->callMethod("FileNew");
        else
            word->callMethod("FileOpen", {templatePath});
        word->callMethod("Insert", {wordProtocolText(table, participants)});
        // Extends the selection up over the inserted rows.
        word->callMethod("LineUp", {32700, 1});
        // Must agree with the cells wordProtocolText adds per row, so both test the same
        // participants list for being empty.
        const int columns = participants.empty() ? 4 : 4 + kParticipantColumns;
        word->callMethod("TextToTable", {}, {{"ConvertFrom", 1}, {"NumColumns", columns}});
        word->callMethod("FileSaveAs", {fileName});
        // Set only once FileSaveAs has returned, so a failing AppClose is still reported with the
        // document saved.
        saved = true;
        if (mode == WordExportMode::SaveAndClose)
            word->callMethod("AppClose");
    } catch (const AutomationNotInstalled& e) {
        failure = WordExportFailure{e.what(), true, saved};
    } catch (const AutomationError& e) {
        // A missing template or folder, a refused command: the caller decides what to tell.
        failure = WordExportFailure{e.what(), false, saved};
    }
    word.reset();
    return failure;
}

QString chooseWordTemplate(const QString& besideProgram, const QString& userTemplate) {
    if (!userTemplate.isEmpty() && !QFileInfo::exists(besideProgram) &&
        QFileInfo::exists(userTemplate))
        return userTemplate;
    // Also reached when neither file exists: a path that is not empty makes exportToWord try
    // FileOpen, not start an empty document.
    return besideProgram;
}
