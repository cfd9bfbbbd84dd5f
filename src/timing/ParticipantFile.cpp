/*
 * Turns the bytes of a CSV file into a ParticipantList, or throws with the line and the reason.
 * The bytes are first made UTF-8, then the separator is guessed from the header line, and
 * RecordReader cuts the text into records while counting physical lines. The first record with
 * content builds Columns, which maps roles to field positions; every later one becomes a rider and
 * is checked at once. Faults travel as ListError, so that readParticipantFile can put the file's
 * name before the line number.
 */
#include "timing/ParticipantFile.h"

#include "base/FileEncoding.h"
#include "base/RaceTimerError.h"
#include "base/WholeFile.h"
#include "timing/StartSchedule.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// A fault of the list: the physical line it is in (0: none in particular) and why.
class ListError : public RaceTimerError {
public:
    // The base class gets the finished text for callers of parseParticipantList; line and reason
    // are also kept apart so that readParticipantFile can word its own message without repeating
    // the line.
    ListError(int line, const std::string& reason)
        : RaceTimerError(line > 0 ? "Zeile " + std::to_string(line) + ": " + reason : reason),
          line_(line), reason_(reason) {}
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    int line_;
    std::string reason_;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Whether the bytes are well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
    // c gathers the payload bits and least is the smallest code point that needs this many bytes.
    // C3 A4 gives c = 3, then (3 << 6) | 0x24 = 0xE4, which is at least 0x80 and passes; C0 80
    // gives 0 and is refused as overlong.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            n = 1;
            c = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
            c = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
            c = b & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // The lead byte and its n continuation bytes must all be there, or the loop below would
        // read past the end.
        if (s.size() - i <= n)
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (cont & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// The list's text as UTF-8, without a byte-order mark.
std::string decoded(std::string_view bytes) {
    // The mark must go before parsing, or it would stick to the first column's name and roleOf
    // would not know it.
    if (bytes.substr(0, kBom.size()) == kBom)
        bytes.remove_prefix(kBom.size());
    if (validUtf8(bytes))
        return std::string(bytes);
    return fromFileEncoding(bytes);
}

// With the tab as separator a tab is no blank; skipping it would swallow empty fields and shift
// the columns.
bool isBlank(char c, char separator) {
    return c == ' ' || (c == '\t' && separator != '\t');
}

std::string trimmed(std::string_view s, char separator) {
    while (!s.empty() && isBlank(s.front(), separator))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back(), separator))
        s.remove_suffix(1);
    return std::string(s);
}

// The separator the header line uses most often outside quotes: the first line with anything
// but blanks in it. Quotes are only counted here, as any quote toggles; a tie goes to ';', then
// to the tab.
char separatorOf(std::string_view text) {
    std::size_t semicolons = 0;
    std::size_t commas = 0;
    std::size_t tabs = 0;
    bool quoted = false;
    // Set by a quote or by a character other than a blank or separator. Until then line ends do
    // not stop the scan, so empty lines above the header are passed over.
    bool content = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            content = true;
        } else if (quoted) {
            continue;
        } else if (c == '\r' || c == '\n') {
            if (content)
                break;
        } else if (c == ';') {
            ++semicolons;
        } else if (c == ',') {
            ++commas;
        } else if (c == '\t') {
            ++tabs;
        } else if (c != ' ') {
            content = true;
        }
    }
    // The strict comparisons make the tie rule. "Nr.;Name, Vorname;Klasse" counts two semicolons
    // and one comma and gives ';', as does a header with a single column.
    if (commas > semicolons && commas > tabs)
        return ',';
    if (tabs > semicolons)
        return '\t';
    return ';';
}

// The records of the text one after the other, each with the physical line it begins on.
class RecordReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    RecordReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    int line() const { return line_; }

    // The fields of the next record; the reader is then at the start of the one after it.
    std::vector<std::string> next() {
        // A separator promises another field, even an empty one: "12;Anna;" gives three fields,
        // both before a line end and at the end of the text.
        std::vector<std::string> fields;
        while (true) {
            fields.push_back(field());
            if (atEnd())
                break;
            const char c = text_[pos_];
            if (c == separator_) {
                ++pos_;
                continue;
            }
            lineEnd(); // the only other way a field ends
            break;
        }
        return fields;
    }

private:
    // Needs a position before the end; callers test atEnd() first.
    char peek() const { return text_[pos_]; }

    void checkNul() const {
        if (peek() == '\0')
            throw ListError(line_, "die Datei enthält ein Nullzeichen und ist keine Textdatei; "
                                   "eine Teilnehmerliste wird als CSV gespeichert");
    }

    // At CR or LF: steps past the line end (CR LF counts once).
    void lineEnd() {
        // Counting CR LF as two line ends would put every later line number in the error texts out
        // of step with the file.
        if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')
            ++pos_;
        ++pos_;
        ++line_;
    }

    bool endsField(char c) const { return c == separator_ || c == '\r' || c == '\n'; }

    std::string field() {
        const std::size_t start = pos_;
        while (!atEnd() && isBlank(peek(), separator_))
            ++pos_;
        // Only a quote that is the first non-blank character opens a quoted field. One further in
        // is ordinary text, so a field like Anna "Anni" Berg keeps its quotes.
        if (atEnd() || peek() != '"') {
            while (!atEnd() && !endsField(peek())) {
                checkNul();
                ++pos_;
            }
            return trimmed(text_.substr(start, pos_ - start), separator_);
        }
        return quotedField();
    }

    std::string quotedField() {
        // The opening line is remembered because an unclosed quote runs to the end of the file,
        // where line_ would point far from the cause.
        const int opened = line_;
        ++pos_;
        std::string out;
        while (true) {
            if (atEnd())
                throw ListError(opened, "ein Anführungszeichen wird nicht wieder geschlossen");
            checkNul();
            const char c = peek();
            if (c == '"') {
                // A doubled quote is tested before a closing one: "Anna ""Anni"" Berg" in quotes
                // comes out with single quotes around Anni.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    out.push_back('"');
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (c == '\r' || c == '\n') {
                // Going through lineEnd keeps the line count right inside a field and turns CR LF
                // into one blank, not two.
                lineEnd();
                out.push_back(' ');
                continue;
            }
            out.push_back(c);
            ++pos_;
        }
        // What follows the closing quote up to the field's end belongs to the field, as a
        // spreadsheet reads it; blanks at its end are dropped.
        const std::size_t start = pos_;
        // Stands just behind the last non-blank character seen. After a quoted "Anna" followed by
        // a blank, B and two blanks, it stops behind the B and the field becomes "Anna B".
        std::size_t end = pos_;
        while (!atEnd() && !endsField(peek())) {
            checkNul();
            if (!isBlank(peek(), separator_))
                end = pos_ + 1;
            ++pos_;
        }
        return out.append(text_.substr(start, end - start));
    }

    std::string_view text_;
    char separator_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// The values index the array in Columns, so RoleCount must stay last to give its size.
enum Role { Number, FullName, FirstName, LastName, Club, Category, PlannedStart, RoleCount };

// Lowers ASCII letters only and then looks for the whole text, so the names in the map must be
// written in lower case. A header it does not know gives none, and its column is ignored.
std::optional<Role> roleOf(const std::string& header) {
    std::string key;
    for (const char c : header)
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    static const std::unordered_map<std::string, Role> kNames{
        {"nr.", Number},
        {"nr", Number},
        {"startnummer", Number},
        {"bib", Number},
        {"name", FullName},
        {"vorname", FirstName},
        {"nachname", LastName},
        {"verein", Club},
        {"club", Club},
        {"team", Club},
        {"klasse", Category},
        {"kategorie", Category},
        {"category", Category},
        {"startzeit", Role::PlannedStart},
        {"start", Role::PlannedStart},
    };
    const auto it = kNames.find(key);
    if (it == kNames.end())
        return std::nullopt;
    return it->second;
}

// Also true for a line of separators alone, such as ";;;", which a spreadsheet writes for an empty
// row.
bool allEmpty(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        if (!f.empty())
            return false;
    return true;
}

// Remembers at which position of a record each role is found. It is built once from the header and
// then asked for every rider.
class Columns {
public:
    Columns(const std::vector<std::string>& header, int line) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            const std::optional<Role> role = roleOf(header[i]);
            if (!role)
                continue;
            // Two headers with one role, such as "Verein" and "Club", are refused, since nothing
            // tells which of them to read. Unknown headers never get here and may repeat.
            if (index_[*role])
                throw ListError(line, "die Kopfzeile nennt die Spalte \"" + header[*index_[*role]] +
                                          "\" und die Spalte \"" + header[i] +
                                          "\", die dasselbe meinen");
            index_[*role] = i;
        }
        if (!index_[Number])
            throw ListError(line, "die Kopfzeile nennt keine Spalte für die Startnummer (\"Nr.\", "
                                  "\"Startnummer\" oder \"Bib\")");
    }

    std::string get(const std::vector<std::string>& fields, Role role) const {
        const std::optional<std::size_t> i = index_[role];
        // A record may be shorter than the header; a field it lacks reads as empty, just like a
        // column the file does not have.
        return i && *i < fields.size() ? fields[*i] : std::string();
    }

    std::string name(const std::vector<std::string>& fields) const {
        // A full-name column wins over the split ones, even where its field is empty. Otherwise
        // the blank is added only between two non-empty parts, so a lone first or last name
        // carries none.
        if (index_[FullName])
            return get(fields, FullName);
        std::string first = get(fields, FirstName);
        const std::string last = get(fields, LastName);
        if (!first.empty() && !last.empty())
            first.push_back(' ');
        return first + last;
    }

private:
    std::array<std::optional<std::size_t>, RoleCount> index_{};
};
} // namespace

ParticipantList parseParticipantList(std::string_view bytes) {
    // Declared before the reader, which holds a view of it.
    const std::string text = decoded(bytes);
    const char separator = separatorOf(text);
    RecordReader reader(text, separator);

    // Empty until the first record with content has been read as the header.
    std::optional<Columns> columns;
    std::vector<Participant> riders;
    std::unordered_map<std::string, int> lineOfNumber;
    while (!reader.atEnd()) {
        // Taken before next(), which moves the reader on, possibly by several lines when a quoted
        // field has line breaks.
        const int line = reader.line();
        const std::vector<std::string> fields = reader.next();
        if (allEmpty(fields))
            continue;
        if (!columns) {
            columns.emplace(fields, line);
            continue;
        }
        Participant rider;
        // A quoted number still has its inner blanks, hence the second trim. Fitting to the file
        // encoding comes before the duplicate test, so two numbers that differ only in characters
        // that become '?' count as the same.
        rider.number = fittedToFileEncoding(trimmed(columns->get(fields, Number), separator));
        if (rider.number.empty())
            throw ListError(line, "die Zeile hat keine Startnummer");
        // emplace leaves an existing entry alone, so at->second is the line where the number first
        // stood.
        const auto [at, isNew] = lineOfNumber.emplace(rider.number, line);
        if (!isNew)
            throw ListError(line, "die Startnummer " + rider.number + " steht schon in Zeile " +
                                      std::to_string(at->second));
        rider.name = columns->name(fields);
        rider.club = columns->get(fields, Club);
        rider.category = columns->get(fields, Category);
        rider.plannedStart = columns->get(fields, Role::PlannedStart);
        // A start time the plan cannot read would leave the rider without one unseen.
        if (!rider.plannedStart.empty() && !parseTimeOfDay(rider.plannedStart))
            throw ListError(line, "die Startzeit \"" + rider.plannedStart +
                                      "\" ist keine Uhrzeit (hh:mm:ss)");
        riders.push_back(std::move(rider));
    }
    if (!columns)
        throw ListError(0, "die Datei ist leer");
    if (riders.empty())
        throw ListError(0, "die Datei hat nur die Kopfzeile und nennt keine Teilnehmer");
    return ParticipantList(std::move(riders));
}

ParticipantList readParticipantFile(const QString& fileName) {
    const WholeFile file = readWholeFile(fileName);
    const std::string name = fileName.toStdString();
    if (!file.read())
        throw RaceTimerError("Die Teilnehmerliste \"" + name + "\" lässt sich nicht lesen. " +
                             file.reason);
    try {
        return parseParticipantList(file.bytes);
    } catch (const ListError& e) {
        // Both branches throw the base type with the complete text, so ListError does not leave
        // through this function.
        if (e.line() > 0)
            throw RaceTimerError("Teilnehmerliste \"" + name + "\", Zeile " +
                                 std::to_string(e.line()) + ": " + e.reason());
        throw RaceTimerError("Teilnehmerliste \"" + name + "\": " + e.reason());
    }
}

bool isParticipantFileName(const QString& fileName) {
    return fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}
