#include "reports/ProtocolFile.h"

#include "base/FileEncoding.h"
#include "base/StrictInt.h"
#include "base/WholeFile.h"
#include "base/files/AtomicFileWriter.h"
#include "base/files/InPlaceWrite.h"
#include "base/files/TimeStampName.h"
#include "reports/CommaList.h"
#include "timing/CompetitorStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <iterator>

namespace {
constexpr const char* kGeneralSection = "GenerelSettings";
constexpr const char* kFontColSection = "FontColSettings";
constexpr const char* kFontRowSection = "FontRowSettings";
constexpr const char* kUserSection = "UserSettings";
// Font colour, bold, italic, underline, background: all at their defaults.
constexpr const char* kDefaultDisplayEntry = "clBlack,0,0,0,clBlack";
constexpr const char* kLayoutPlaceholder = "-1";
// Window width and height, the column widths, window left and top.
constexpr int kLayoutFieldCount = ProtocolTable::kColCount + 4;

void appendLine(std::string& out, const std::vector<std::string>& fields) {
    out += encodeCommaList(fields);
    out += "\r\n";
}

std::vector<std::string> displayLine(const char* section, int entries) {
    std::vector<std::string> fields{section};
    fields.insert(fields.end(), static_cast<std::size_t>(entries), kDefaultDisplayEntry);
    return fields;
}
} // namespace

std::string protocolFileText(const ProtocolContent& table, const ProtocolFileSettings& settings) {
    std::string out;
    out.reserve(static_cast<std::size_t>(table.rowCount()) * 64 + 256);
    appendLine(out, {kGeneralSection, settings.generalSettings ? "1" : "0"});
    appendLine(out, displayLine(kFontColSection, table.colCount()));
    appendLine(out, displayLine(kFontRowSection, table.rowCount()));
    std::vector<std::string> user{kUserSection};
    user.insert(user.end(), settings.userSettings.begin(), settings.userSettings.end());
    appendLine(out, user);
    appendLine(out, std::vector<std::string>(kLayoutFieldCount, kLayoutPlaceholder));
    std::vector<std::string> cells(ProtocolTable::kColCount);
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.colCount(); ++c)
            cells[static_cast<std::size_t>(c)] = table.getCell(c, r);
        appendLine(out, cells);
    }
    return toFileEncoding(out);
}

ErrorBoxMessage writeErrorMessage(const QString& fileName) {
    return {"Error", "Can't write to file:\r" + fileName.toStdString()};
}

ErrorBoxMessage notAProtocolMessage(const QString& fileName) {
    return {"Error",
            "Die Datei konnte nicht als Protokoll gelesen werden:\r" + fileName.toStdString()};
}

ErrorBoxMessage symbolicLinkRefusedMessage(const QString& fileName) {
    return {"Error", "Die Datei ist eine symbolische Verknüpfung; das Programm schreibt nicht "
                     "durch sie hindurch, ihr Ziel bleibt unverändert. Bitte die "
                     "Verknüpfung entfernen:\r" +
                         fileName.toStdString()};
}

std::optional<ErrorBoxMessage> saveProtocolFile(const ProtocolContent& table,
                                                const ProtocolFileSettings& settings,
                                                const QString& fileName) {
    if (!writeFileAtomically(fileName, protocolFileText(table, settings)))
        return writeErrorMessage(fileName);
    return std::nullopt;
}

std::optional<ProtocolFileContent> parseProtocolFile(std::string_view bytes) {
    const std::string text = fromFileEncoding(bytes);
    const std::vector<std::string_view> lines = splitLines(text);
    ProtocolFileContent content;
    std::size_t next = 0;

    // Each settings section is optional and tested once, in this order, on the first line not
    // yet consumed.
    enum Section { General, FontCol, FontRow, User, SectionCount };
    const std::array<const char*, SectionCount> sectionNames{kGeneralSection, kFontColSection,
                                                             kFontRowSection, kUserSection};
    for (int section = General; section < SectionCount; ++section) {
        if (next >= lines.size())
            return std::nullopt;
        // Only the user settings need more than a section's name and first value; the display
        // lines hold an entry per row and are passed over.
        std::vector<std::string> fields =
            decodeCommaList(lines[next], section == User ? static_cast<std::size_t>(-1) : 2);
        if (fields.empty())
            return std::nullopt;
        if (fields[0] != sectionNames[static_cast<std::size_t>(section)])
            continue;
        ++next;
        if (section == General) {
            if (fields.size() < 2)
                return std::nullopt;
            content.generalSettingsFlag = fields[1] == "1";
        } else if (section == User) {
            content.userSettings.assign(std::make_move_iterator(fields.begin() + 1),
                                        std::make_move_iterator(fields.end()));
        }
    }

    // The layout line is passed over unread.
    ++next;

    if (next < lines.size())
        content.rows.reserve(lines.size() - next);
    for (; next < lines.size(); ++next) {
        std::vector<std::string> fields =
            decodeCommaList(lines[next], ProtocolTable::kColCount + 1);
        if (fields.size() > static_cast<std::size_t>(ProtocolTable::kColCount))
            return std::nullopt;
        ProtocolTable::Row row;
        for (std::size_t c = 0; c < fields.size(); ++c)
            row[c] = std::move(fields[c]);
        content.rows.push_back(std::move(row));
    }
    if (content.rows.size() < static_cast<std::size_t>(ProtocolTable::kMinRows))
        return std::nullopt;
    return content;
}

LoadResult loadProtocolFile(ProtocolTable& table, ProtocolFileSettings& settings,
                            const QString& fileName) {
    const WholeFile file = readWholeFile(fileName);
    if (file.status == WholeFile::Status::Unreadable)
        return {LoadStatus::Unreadable, std::nullopt};
    if (!file.read())
        return {LoadStatus::Refused,
                ErrorBoxMessage{"Error", file.reason + ":\r" + fileName.toStdString()}};

    std::optional<ProtocolFileContent> content = parseProtocolFile(file.bytes);
    if (!content)
        return {LoadStatus::Malformed, notAProtocolMessage(fileName)};

    if (content->generalSettingsFlag)
        settings.generalSettings = *content->generalSettingsFlag;
    settings.userSettings = std::move(content->userSettings);

    table.clearTable();
    const int rowCount = static_cast<int>(content->rows.size());
    table.setRowCount(rowCount);
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < table.colCount(); ++c)
            table.setCell(
                c, r,
                std::move(content->rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
    table.setModified(true);
    table.setDirection(SortDirection::Ascending);
    table.sortByColumn(ProtocolTable::kColPlace);
    // The selection events of clearTable and setRowCount came before the cells; race control must
    // see the loaded competitor (running, finished) to offer the right command.
    table.finishLoad(fileName);
    return {LoadStatus::Loaded, unreadableTickMessage(table, fileName)};
}

std::optional<ErrorBoxMessage> unreadableTickMessage(const ProtocolContent& table,
                                                     const QString& fileName) {
    std::string rows;
    int count = 0;
    for (int r = 1; r < table.rowCount(); ++r) {
        const std::string& tick = table.getCell(ProtocolTable::kColTick, r);
        if (tick.empty() || tryStrToInt(tick))
            continue;
        // A status keeps the competitor's former state there, in its own form.
        if (statusOf(table, r) && KeptState::decode(tick))
            continue;
        rows += (count++ == 0 ? "" : ", ") + std::to_string(r) + " ('" + tick + "')";
    }
    if (count == 0)
        return std::nullopt;
    const bool one = count == 1;
    return ErrorBoxMessage{
        "Error", std::string("Das Protokoll ist geladen, aber der verborgene Zeitwert in ") +
                     (one ? "Zeile " : "den Zeilen ") + rows + " ist keine Zahl; " +
                     (one ? "diese Zeile kann" : "diese Zeilen können") +
                     " weder gestartet noch gestoppt werden:\r" + fileName.toStdString()};
}

QString autosaveFileName(const QString& applicationTitle) {
    return applicationTitle + QStringLiteral(".txt");
}

namespace {
// Whether the bytes are a protocol without a single competitor: the file a start and a close
// without a race leave behind. Anything else may be the only copy of a race.
bool holdsNoCompetitor(std::string_view bytes) {
    const std::optional<ProtocolFileContent> content = parseProtocolFile(bytes);
    if (!content)
        return false;
    for (std::size_t r = 1; r < content->rows.size(); ++r) {
        const ProtocolTable::Row& row = content->rows[r];
        if (!row[ProtocolTable::kColNumber].empty() || !row[ProtocolTable::kColTick].empty() ||
            !row[ProtocolTable::kColTime].empty())
            return false;
    }
    return true;
}
} // namespace

std::optional<QString> keepOldAutosave(const QString& fileName, std::string_view newBytes,
                                       const QString& applicationTitle) {
    // A folder of that name is no race; the write then fails on it.
    const QFileInfo old(fileName);
    if (!old.isFile())
        return QString();
    const WholeFile file = readWholeFile(fileName);
    if (file.read() && (file.bytes == newBytes || holdsNoCompetitor(file.bytes)))
        return QString();
    // Unreadable counts as holding a race: it is moved aside, not written over.
    const QString stem = QDir(old.path()).filePath(applicationTitle) + QLatin1Char('-') +
                         QString::fromLatin1(timeStampName(old.lastModified().toLocalTime()));
    for (int n = 1; n < 1000; ++n) {
        const QString aside =
            stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".txt");
        // Keeps the file's time; a name taken, by a symbolic link too, is passed over.
        if (renameWithoutReplacing(fileName, aside))
            return aside;
        if (!QFileInfo::exists(aside) && !isSymbolicLink(aside))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ErrorBoxMessage> autosaveProtocol(const ProtocolContent& table,
                                                const ProtocolFileSettings& settings,
                                                const QString& applicationTitle) {
    const QString name = autosaveFileName(applicationTitle);
    if (isSymbolicLink(name))
        return symbolicLinkRefusedMessage(name);
    const std::string bytes = protocolFileText(table, settings);
    // Without the old race kept aside, the new one is not written over it.
    if (!keepOldAutosave(name, bytes, applicationTitle) ||
        !writeFileAtomicallyRefusingLinks(name, bytes))
        return writeErrorMessage(name);
    return std::nullopt;
}
