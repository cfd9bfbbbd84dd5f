/*
 * Keeps each registry key as a list of text lines, loaded when the key is opened. Reads parse
 * those lines anew; a write builds a changed list, saves it as a whole file and adopts it once
 * that has succeeded. Names and texts change between UTF-8 and the file's encoding in the key's
 * methods, so the lines and the comparison of names stay in the file's encoding. Opening a key and
 * asking why it cannot be written both take the file from keyFile, so they refuse the same paths.
 */
#include "platform/linux/FileRegistry.h"

#include "base/FileEncoding.h"
#include "base/StrictInt.h"
#include "base/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace {
// Bytes outside A-Z pass unchanged, whatever the locale, so an umlaut in a name matches only in
// the same case.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Also compares the type prefixes, so "DWORD:" and "HEX(1):" are read too.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// Empty components are dropped, so leading, doubled and closing backslashes do not count:
// "\Software\racetimer" gives "Software" and "racetimer". A path of backslashes alone gives an
// empty list.
std::vector<std::string> keyComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A registry string: in double quotes, with \" and \\ escaped. pos moves past the closing quote.
std::optional<std::string> parseQuoted(std::string_view s, std::size_t& pos) {
    // On failure pos stays where it was. Text after the closing quote is left to the caller, who
    // checks pos: a name must be followed by '=', a value by nothing.
    if (pos >= s.size() || s[pos] != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return out;
        }
        if (c == '\\') {
            // A backslash as the last character escapes nothing and leaves the text unclosed.
            // Elsewhere the character after it is taken as it stands, so \n reads as the letter n,
            // not as a line break.
            if (++i == s.size())
                return std::nullopt;
            c = s[i];
        }
        out.push_back(c);
    }
    return std::nullopt;
}

// The counterpart of parseQuoted. A line break would pass through and split the file's line, so
// texts holding one must be written by utf16Hex.
std::string quotedText(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// data views the line that was parsed and is good only while that line exists unchanged; name is a
// copy, because unescaping may alter it.
struct ValueLine {
    std::string name; // "" for the default value
    std::string_view data;
};

std::optional<ValueLine> parseLine(std::string_view line) {
    // Lines keep their CR, so that a rewrite gives every other line back byte for byte.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // A quoted name is unescaped before its '=' is looked for, so the name itself may hold one:
    // "a=b"=dword:00000001 names a=b.
    if (!line.empty() && line.front() == '"') {
        std::size_t pos = 0;
        auto name = parseQuoted(line, pos);
        if (!name || pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        return ValueLine{std::move(*name), line.substr(pos + 1)};
    }
    // The first '=' splits the line and no blanks are trimmed: in "Port = dword:00000004" the name
    // is "Port " with its blank, and the data begins with one.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    std::string name(line.substr(0, eq));
    // A bare @ becomes the empty name of the default value. A quoted "@" has returned above and
    // stays a name of its own.
    if (name == "@")
        name.clear();
    return ValueLine{std::move(name), line.substr(eq + 1)};
}

// Prefix and eight digits make exactly 14 characters, so a shorter number, a sign or a trailing
// blank gives none. Eight digits fill the 32 bits and the shifts lose nothing; ffffffff comes back
// as -1.
std::optional<std::int32_t> parseDword(std::string_view data) {
    constexpr std::string_view kType = "dword:";
    if (data.size() != kType.size() + 8 || !sameName(data.substr(0, kType.size()), kType))
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : data.substr(kType.size())) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        v = v << 4 | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(v);
}

constexpr std::string_view kUtf16Type = "hex(1):";

// A text as the registry exports a string value in its own form: "hex(1):" and the UTF-16LE
// bytes with the closing zero, two hex digits each, separated by commas.
std::string utf16Hex(const std::string& utf8) {
    static const char kDigits[] = "0123456789abcdef";
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out(kUtf16Type);
    const auto appendByte = [&out](unsigned v) {
        // Nothing follows the type before the first byte, so that one gets no comma in front.
        if (out.size() > kUtf16Type.size())
            out.push_back(',');
        out.push_back(kDigits[v >> 4]);
        out.push_back(kDigits[v & 0xF]);
    };
    // Goes by UTF-16 units, low byte first: U+0101 becomes 01,01 and "A" becomes 41,00. A
    // character beyond U+FFFF is two units and so four bytes.
    for (const QChar c : text) {
        appendByte(c.unicode() & 0xFFu);
        appendByte(c.unicode() >> 8);
    }
    appendByte(0);
    appendByte(0);
    return out;
}

// Empty unless data is such a value; the closing zero, where there is one, ends the text.
std::optional<std::string> parseUtf16Hex(std::string_view data) {
    if (data.size() < kUtf16Type.size() || !sameName(data.substr(0, kUtf16Type.size()), kUtf16Type))
        return std::nullopt;
    data.remove_prefix(kUtf16Type.size());
    std::vector<unsigned char> bytes;
    while (!data.empty()) {
        // Each turn takes one byte of two digits and, if more follows, a comma with something
        // after it. "41,00," and "4,00" are refused as a whole instead of being read in part.
        if (data.size() < 2)
            return std::nullopt;
        const int high = hexDigit(data[0]);
        const int low = hexDigit(data[1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high << 4 | low));
        data.remove_prefix(2);
        if (!data.empty()) {
            if (data.front() != ',' || data.size() == 1)
                return std::nullopt;
            data.remove_prefix(1);
        }
    }
    // Half a unit cannot be a character, so an odd number of bytes is no text.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // Puts the low byte first again: 41,00,01,01,00,00 gives 0x0041 and 0x0101, and the zero
        // unit ends the text.
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()))
        .toUtf8()
        .toStdString();
}

// The counterpart of the name half of parseLine. A value really named "@" is quoted so that it is
// not taken for the default one, and '=' must be quoted or the line would split inside the name.
std::string nameText(const std::string& name) {
    if (name.empty())
        return "@";
    const bool plain =
        name != "@" && name.front() != '"' && name.find_first_of("=\"\\") == std::string::npos;
    return plain ? name : quotedText(name);
}

// One open key. It does not read its file again, so lines_ must match what was last loaded or
// saved; header_ is needed only when the first value goes into an empty list.
class FileRegistryKey : public RegistryKey {
public:
    FileRegistryKey(QString file, std::string header, std::vector<std::string> lines)
        : file_(std::move(file)), header_(std::move(header)), lines_(std::move(lines)) {}

    std::optional<std::int32_t> readInteger(const std::string& name) const override {
        const auto line = find(toFileEncoding(name));
        return line ? parseDword(line->data) : std::nullopt;
    }

    // A missing default value reads as empty text, while one that is no quoted text, or has
    // something after its closing quote, reads as none; callers can tell the two apart.
    std::optional<std::string> readDefaultText() const override {
        const auto line = find("");
        if (!line)
            return std::string();
        std::size_t pos = 0;
        auto text = parseQuoted(line->data, pos);
        if (!text || pos != line->data.size())
            return std::nullopt;
        return fromFileEncoding(*text);
    }

    bool writeInteger(const std::string& utf8Name, std::int32_t value) override {
        // Room enough: "dword:", eight digits and the closing zero take 15 characters. The cast
        // writes -1 as ffffffff, which parseDword turns back.
        char data[16];
        std::snprintf(data, sizeof data, "dword:%08x", static_cast<std::uint32_t>(value));
        return writeValue(utf8Name, data);
    }

    std::optional<std::string> readText(const std::string& name) const override {
        const auto line = find(toFileEncoding(name));
        if (!line)
            return std::nullopt;
        // This form comes back as UTF-8 already and must not go through fromFileEncoding; the
        // quoted form below must.
        if (auto text = parseUtf16Hex(line->data))
            return text;
        std::size_t pos = 0;
        auto text = parseQuoted(line->data, pos);
        if (!text || pos != line->data.size())
            return std::nullopt;
        return fromFileEncoding(*text);
    }

    bool writeText(const std::string& utf8Name, const std::string& text) override {
        // A text the file's encoding holds, on one line, is written as the registry exports it;
        // any other as its UTF-16 bytes, so that no character turns into '?' and no line break
        // splits the file's lines.
        const bool plain = fittedToFileEncoding(text) == text &&
                           std::none_of(text.begin(), text.end(), [](char c) {
                               // Without the cast, a signed char would make each byte of a UTF-8
                               // umlaut negative, and the text would count as holding control
                               // characters.
                               return static_cast<unsigned char>(c) < 0x20;
                           });
        return writeValue(utf8Name, plain ? quotedText(toFileEncoding(text)) : utf16Hex(text));
    }

private:
    // As a registry import would have it, the last line of a name wins.
    std::optional<ValueLine> find(const std::string& name) const {
        // Searched from the end for that reason. The result's data views into lines_, so it has to
        // be used before the next write replaces them.
        for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
            auto parsed = parseLine(*it);
            if (parsed && sameName(parsed->name, name))
                return parsed;
        }
        return std::nullopt;
    }

    bool save(const std::vector<std::string>& lines) const {
        // The folders are made here and not on opening, so a key that is only read leaves nothing
        // behind.
        if (!QDir().mkpath(QFileInfo(file_).absolutePath()))
            return false;
        std::string content;
        // Each line gets its line feed back, the last one too, even if the loaded file ended
        // without one.
        for (const auto& line : lines) {
            content += line;
            content += '\n';
        }
        // Written beside the old file and renamed over it only when complete. Unbuffered, so
        // that a short write (disk full) shows here instead of being lost in a later flush.
        QSaveFile out(file_);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        if (out.write(content.data(), static_cast<qint64>(content.size())) !=
            static_cast<qint64>(content.size())) {
            // Gives up the new file; the old one stays as it was, and so does the key's list of
            // lines.
            out.cancelWriting();
            return false;
        }
        return out.commit();
    }

    // The value takes the place of its first line; older duplicates go.
    bool writeValue(const std::string& utf8Name, const std::string& data) {
        const std::string name = toFileEncoding(utf8Name);
        const std::string text = nameText(name) + "=" + data;
        std::vector<std::string> lines;
        // Two more than there are: at most the header and the new value are added.
        lines.reserve(lines_.size() + 2);
        bool placed = false;
        for (const auto& line : lines_) {
            const auto parsed = parseLine(line);
            if (parsed && sameName(parsed->name, name)) {
                // With Port=1, Other=2, Port=3 in the file, writing Port puts the new line first,
                // keeps Other and drops the last one. Were that duplicate kept, find would go on
                // returning it.
                if (!placed)
                    lines.push_back(text);
                placed = true;
            } else {
                lines.push_back(line);
            }
        }
        // The header is written only when there are no lines at all; a file that has lines but no
        // header is not given one.
        if (!placed) {
            if (lines.empty())
                lines.push_back(header_);
            lines.push_back(text);
        }
        // lines_ changes after the save, so that after a failed write the key still answers with
        // the values it had before.
        if (!save(lines))
            return false;
        lines_ = std::move(lines);
        return true;
    }

    QString file_;
    std::string header_;
    std::vector<std::string> lines_;
};

// A line feed ends a line and does not begin another: "a\nb" and "a\nb\n" both give two lines,
// while a blank line in the middle is kept. With save adding the line feeds, rewriting does not
// make the file grow.
std::vector<std::string> splitLines(const QByteArray& bytes) {
    std::vector<std::string> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        lines.emplace_back(bytes.constData() + start, static_cast<std::size_t>(end - start));
        start = end + 1;
    }
    return lines;
}
} // namespace

FileRegistry::FileRegistry(QString configDir) : configDir_(std::move(configDir)) {}

QString FileRegistry::userConfigDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString FileRegistry::keyFile(const std::string& path) const {
    const auto parts = keyComponents(path);
    if (parts.empty())
        return {};
    QString file = configDir_;
    for (const auto& part : parts) {
        // Each component must name exactly one folder or file below configDir_: ".." would climb
        // out of it, a slash would add a level, and a zero byte would cut the name short for the
        // system.
        if (part == "." || part == ".." || part.find('/') != std::string::npos ||
            part.find('\0') != std::string::npos)
            return {};
        // Named as the file's header names the key: what Windows-1252 cannot hold is '?' there.
        file += QLatin1Char('/') + QString::fromStdString(fittedToFileEncoding(part));
    }
    return file + QStringLiteral(".reg");
}

std::unique_ptr<RegistryKey> FileRegistry::openKey(RegistryHive hive, const std::string& path,
                                                   bool canCreate) {
    if (hive != RegistryHive::CurrentUser)
        return nullptr;
    const QString file = keyFile(path);
    if (file.isEmpty())
        return nullptr;

    std::string header = "[HKEY_CURRENT_USER";
    for (const auto& part : keyComponents(path))
        header += "\\" + toFileEncoding(part);
    header += "]";

    const WholeFile in = readWholeFile(file);
    if (in.read())
        return std::make_unique<FileRegistryKey>(file, std::move(header),
                                                 splitLines(QByteArray::fromStdString(in.bytes)));
    // The file did not read. If it exists all the same, an empty key would replace its content at
    // the first write, so it is refused even with canCreate.
    if (!canCreate || QFileInfo::exists(file))
        return nullptr;
    return std::make_unique<FileRegistryKey>(file, std::move(header), std::vector<std::string>{});
}

// An empty answer means that nothing found here stands against writing. The checks follow what
// save will do: make the folders, create a new file beside the old one, rename it.
std::optional<std::string> FileRegistry::whyNotWritable(const std::string& path) const {
    const QString file = keyFile(path);
    if (file.isEmpty())
        return "der Schlüssel " + path + " ist ungültig";
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (info.exists()) {
        // A key that does not read is never written (see openKey).
        if (!readWholeFile(file).read())
            return "die Datei " + file.toStdString() + " kann nicht gelesen werden";
        if (!info.isWritable())
            return "die Datei " + file.toStdString() + " ist schreibgeschützt";
        // The new content is written beside the file and renamed over it.
        if (!QFileInfo(folder).isWritable())
            return "in den Ordner " + folder.toStdString() + " kann nicht geschrieben werden";
        return std::nullopt;
    }
    // The first folder on the way up that exists must take the folders below it, or the file.
    QFileInfo existing(folder);
    // Stops at the root at the latest, so the walk up ends even when none of the folders exist.
    while (!existing.exists() && !existing.isRoot())
        existing = QFileInfo(existing.absolutePath());
    // The key's own folder is there and just the file is missing, so the message speaks of writing
    // into it. Further up, as when ~/.config exists but Software does not, it speaks of creating
    // the folder.
    if (existing.absoluteFilePath() == folder) {
        if (!existing.isDir() || !existing.isWritable())
            return "in den Ordner " + folder.toStdString() + " kann nicht geschrieben werden";
        return std::nullopt;
    }
    if (!existing.isDir() || !existing.isWritable())
        return "der Ordner " + folder.toStdString() + " kann nicht angelegt werden";
    return std::nullopt;
}
