/*
 * Builds the protocol as a web page and writes it to a file. htmlReportText picks one of two
 * layouts: without participants a single preformatted block in table order, with them one block
 * per category, sorted by place. Both open with appendHead, close with appendTail and collect
 * UTF-8 text that is converted to the file encoding only at the very end. Cells are first fitted
 * to their width, then escaped, so the columns line up on the screen. The two public write
 * functions differ only in how writeReport treats a symbolic link.
 */
#include "reports/HtmlReport.h"

#include "base/FileEncoding.h"
#include "base/Utf8Text.h"
#include "base/files/AtomicFileWriter.h"
#include "base/files/InPlaceWrite.h"
#include "reports/ProtocolFile.h"
#include "timing/CategoryRanking.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {
// The brand in the signature, in its two colours, and the ending of the maker's address.
constexpr const char* kBrandFirst = "Quil";
constexpr const char* kBrandSecond = "let";

// The part from the last dot on, dot included: "a.b.c" gives ".c". Text without a dot comes back
// whole.
std::string addressEnding(std::string_view address) {
    const std::size_t dot = address.find_last_of('.');
    return std::string(dot == std::string_view::npos ? address : address.substr(dot));
}

void appendLine(std::string& out, std::string_view line) {
    out += line;
    out += "\r\n";
}

// The page that names riders keeps their letters' case and is as wide as its lines.
enum class Page { Numbers, Names };

// Leaves BODY open for the caller's content; appendTail closes it, so the two belong together. The
// title is needed in two escaped forms, as element text and inside a quoted attribute.
void appendHead(std::string& out, const std::string& title, Page page = Page::Numbers) {
    const bool names = page == Page::Names;
    const std::string attrTitle = htmlEscapeAttribute(title);
    appendLine(out, "<HTML>");
    appendLine(out, "<HEAD>");
    appendLine(out, std::string("<!--") + kMakerWebAddress + " software -->");
    appendLine(out, "<TITLE>" + htmlEscapeText(title) + "</TITLE>");
    // Browsers read this label as Windows-1252, the encoding toFileEncoding produces, so label and
    // bytes have to change together.
    appendLine(out, "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">");
    appendLine(out, "<META name=keywords content=\"" + attrTitle + "\">");
    appendLine(out,
               "<META name=description content=\"Quillet professional software development for "
               "all\">");
    appendLine(out, "<META name=\"Webdesign\" content=\"" +
                        htmlEscapeAttribute(kDesignerWebAddress) + "\">");
    appendLine(out, "<STYLE type=text/css>");
    appendLine(out, "body {  background-color:#ECF5FF;");
    appendLine(out, "\tfont-family:Arial;");
    appendLine(out, "\tscrollbar-base-color:#8C8CC6;");
    appendLine(out, "\tscrollbar-3dlight-color:#FFFFFF;");
    appendLine(out, "\tscrollbar-arrow-color:#FFFFFF;");
    appendLine(out, "\tscrollbar-darkshadow-color:0;");
    appendLine(out, "\tscrollbar-face-color:#91B5FF;");
    appendLine(out, "\tscrollbar-highlight-color:#FFFFFF;");
    appendLine(out, "\tscrollbar-shadow-color:0;");
    appendLine(out, "\tscrollbar-track-color:#ECF5FF;}");
    appendLine(out, "h1 {\tbackground:#FFFFFF;");
    appendLine(out, "\tfont-size:14pt;\tcolor:#333333;");
    appendLine(out, "\tfont-style:italic;");
    appendLine(out, "\tborder-bottom:4px double;");
    appendLine(out, "\tpadding-bottom:4px;}");
    appendLine(out, "pre {\tbackground-color: #FFFFFF;");
    appendLine(out, "\tbackground-image: url(Quillet.gif);");
    appendLine(out, "\tline-height: 22px;");
    // padName never cuts, so a long name can make a line wider than the fixed 649 pixels;
    // max-content lets the block grow with it.
    appendLine(out, names ? "\tWIDTH: max-content; min-width: 649px;" : "\tWIDTH: 649px;");
    appendLine(out, "\tbackground-repeat: repeat-y;");
    appendLine(out, names ? "\ttext-transform: none;" : "\ttext-transform: uppercase;");
    appendLine(out, "\tborder:solid;");
    appendLine(out, "\tborder-width: 0px 0px 1px;");
    appendLine(out, "\tborder-color: black black #999999}");
    appendLine(out, "A:hover{background-color: #FFFFFF;");
    appendLine(out, "\tTEXT-DECORATION: none}");
    appendLine(out, "</STYLE>");
    appendLine(out, "</HEAD>");
    appendLine(out, "<BODY>");
    appendLine(out, "<DIV style=\"FILTER: Blur(direction=225, strength=6); WIDTH:100%\">");
    appendLine(out, "<H1>Zeitenprotokoll</H1></div>");
}

// The event's name and the day under the page's heading.
void appendHeading(std::string& out, const ReportHeading& heading) {
    // Without an event name the dash goes too, and the heading is the date alone. The dash entity
    // is added after the name was escaped, or its "&" would be escaped as well.
    std::string line =
        heading.eventName.empty() ? std::string() : htmlPageText(heading.eventName) + " &ndash; ";
    appendLine(out, "<H2>" + line + htmlPageText(heading.date) + "</H2>");
}

void appendTail(std::string& out, const std::string& title) {
    appendLine(out, "<FONT face=Arial size=4><B>");
    appendLine(out, std::string("<P align=right><a style=\"cursor:help\" href=\"") +
                        htmlEscapeAttribute(kMakerWebAddress) + "\" title=\"" +
                        htmlEscapeAttribute(title) + "\"><FONT color=#FF0000>" + kBrandFirst +
                        "<FONT color=#009900>" + kBrandSecond + "<FONT color=#999999>" +
                        htmlEscapeText(addressEnding(kMakerWebAddress)) +
                        "</a><FONT color=#666600 size=3>&nbsp;Software</P>");
    appendLine(out, "</body></html>");
}

// Works in one pass over the input, so an "&" it has written is not escaped again: "<" gives
// "&lt;" and not "&amp;lt;". Bytes of multi-byte UTF-8 characters match no case and pass
// unchanged.
std::string escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            // A double quote would end a quoted attribute value early; in element text it is
            // harmless and stays readable.
            out += attribute ? "&quot;" : "\"";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// toStdString gives UTF-8, as ErrorBoxMessage requires.
ErrorBoxMessage writeErrorBox(const QString& fileName) {
    return {"Error", "Der Schreibfehler der Datei: " + fileName.toStdString()};
}
} // namespace

// Fits text to exactly width characters and adds one separating space. With width 5, "12" becomes
// "12" and four spaces when filled on the right, or three spaces, "12" and one space when filled
// on the left. With width 4, "12345" becomes "1234 ".
std::string padCell(std::string_view text, int width, bool fillRight) {
    // A column without width vanishes together with its separator. The test must come before the
    // cast, which would turn a negative width into a huge one.
    if (width <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    std::string cell(leadingChars(text, w));
    // Counts characters, not bytes, so an umlaut takes one place. The test n < w also keeps the
    // unsigned w - n from wrapping.
    if (const std::size_t n = charCount(cell); n < w)
        cell.insert(fillRight ? cell.size() : 0, w - n, ' ');
    cell.push_back(' ');
    return cell;
}

std::string htmlEscapeText(std::string_view text) {
    return escape(text, false);
}

std::string htmlEscapeAttribute(std::string_view text) {
    return escape(text, true);
}

// htmlReportRowLine leaves out the last column, so the widths may be one fewer than the columns. A
// new column without a width stops the build here instead of reading past the array.
static_assert(ProtocolTable::kColCount <= HtmlColumnWidths.size() + 1,
              "every written column needs a width");

// Gives one table row as a line of fixed-width fields, without the table's last column and without
// a line end. The first two columns are aligned left, the others right, so that times stand under
// each other.
std::string htmlReportRowLine(const ProtocolContent& table, int row) {
    std::string line;
    for (int c = 0; c + 1 < table.colCount(); ++c) {
        std::string cell = table.getCell(c, row);
        // Only the first comma changes: "12,34" is shown as "12.34".
        if (const std::size_t comma = cell.find(','); comma != std::string::npos)
            cell[comma] = '.';
        if (cell.empty())
            cell = " ";
        const int width = HtmlColumnWidths[static_cast<std::size_t>(c)];
        // Escaped after fitting, so the field keeps its visible width and no entity is cut.
        line += htmlEscapeText(padCell(cell, width, c <= 1));
    }
    return line;
}

namespace {
// The rows the report shows: all but a last row without a start number (the spare row).
int reportRows(const ProtocolContent& table) {
    // Needs at least the header row, since rows - 1 is read. Only the last row is tested: of five
    // rows with an empty last number four remain, while an empty number further up stays in the
    // report.
    int rows = table.rowCount();
    if (table.getCell(ProtocolTable::kColNumber, rows - 1).empty())
        --rows;
    return rows;
}

// Filled with spaces on the right to width characters, and one space added; never cut.
std::string padName(std::string_view text, std::size_t width) {
    std::string cell(text);
    if (const std::size_t n = charCount(cell); n < width)
        cell.append(width - n, ' ');
    cell.push_back(' ');
    return cell;
}

// A protocol cell as the report without names shows it: the first comma a point.
std::string protocolCell(const ProtocolContent& table, int col, int row) {
    std::string cell = table.getCell(col, row);
    if (const std::size_t comma = cell.find(','); comma != std::string::npos)
        cell[comma] = '.';
    return cell;
}

// Widths of Name, Verein and Klasse.
constexpr std::array<std::size_t, 3> kNameWidths{24, 22, 12};

// Also builds the header line, so headings and values share the same widths. The three name
// columns stand between number and time.
std::string namedRowLine(const std::string& place, const std::string& number,
                         const std::array<std::string, 3>& names, const std::string& time,
                         const std::string& split) {
    std::string line =
        htmlEscapeText(padCell(place.empty() ? " " : place, HtmlColumnWidths[0], true));
    line += htmlEscapeText(padCell(number.empty() ? " " : number, HtmlColumnWidths[1], true));
    // Padding comes before escaping here as well: "A&B" counts as three characters although it is
    // written as "A&amp;B". htmlPageText keeps letters of names that the file encoding lacks.
    for (std::size_t i = 0; i < names.size(); ++i)
        line += htmlPageText(padName(names[i], kNameWidths[i]));
    line += htmlEscapeText(padCell(time.empty() ? " " : time, HtmlColumnWidths[2], false));
    line += htmlEscapeText(padCell(split.empty() ? " " : split, HtmlColumnWidths[3], false));
    return line;
}

// Groups the rows by the category in their standing, one section for each. standings is indexed by
// table row, so it needs an entry for each row shown. A standing's category has to be empty or one
// of participants.categories(), otherwise its row would match no section.
std::string namedReportText(const ProtocolContent& table, const std::string& applicationTitle,
                            const ParticipantList& participants, const ReportHeading& heading) {
    const int rows = reportRows(table);
    const std::vector<CategoryStanding> standings = categoryStandings(table, participants);
    std::string out;
    out.reserve(4096 + static_cast<std::size_t>(rows) * 120);
    appendHead(out, applicationTitle, Page::Names);
    appendHeading(out, heading);

    std::vector<std::string> sections = participants.categories();
    sections.emplace_back(); // the riders without a category come last
    // Built once from the table's header row and repeated at the top of each section.
    const std::string header = namedRowLine(
        table.getCell(ProtocolContent::kColPlace, 0), table.getCell(ProtocolContent::kColNumber, 0),
        {"Name", "Verein", "Klasse"}, table.getCell(ProtocolContent::kColTime, 0),
        table.getCell(ProtocolContent::kColSplit, 0));
    for (const std::string& category : sections) {
        std::vector<int> members;
        // Starts behind the header row and ends before a spare last row, which reportRows has
        // taken off.
        for (int r = 1; r < rows; ++r)
            if (standings[static_cast<std::size_t>(r)].category == category)
                members.push_back(r);
        // A category in which nobody has a row gets no heading and no empty block.
        if (members.empty())
            continue;
        // By their places; those without one (on the course, a status) after them, in the
        // protocol's order.
        std::stable_sort(members.begin(), members.end(), [&standings](int a, int b) {
            // Place 0 means no place. Rows 1 to 4 with places 2, 0, 1, 0 come out as rows 3, 1, 2,
            // 4. Two rows without a place compare as equal, which a valid sort order requires, and
            // the stable sort then leaves them in table order.
            const int pa = standings[static_cast<std::size_t>(a)].place;
            const int pb = standings[static_cast<std::size_t>(b)].place;
            return pa != 0 && (pb == 0 || pa < pb);
        });
        appendLine(
            out, "<H3>" + (category.empty() ? std::string("ohne Klasse") : htmlPageText(category)) +
                     "</H3>");
        appendLine(out, "<PRE>");
        appendLine(out, header);
        for (const int r : members) {
            const CategoryStanding& standing = standings[static_cast<std::size_t>(r)];
            const std::string& number = table.getCell(ProtocolContent::kColNumber, r);
            const Participant* rider = participants.find(number);
            // The place within the category, taken from the standing and not from the table's own
            // place column.
            const std::string place =
                standing.place > 0 ? std::to_string(standing.place) : std::string("-");
            std::array<std::string, 3> names;
            // A number missing from the list leaves three empty names, which are still padded, so
            // time and split stay in their columns.
            if (rider != nullptr)
                names = {rider->name, rider->club, rider->category};
            appendLine(out, namedRowLine(place, number, names,
                                         protocolCell(table, ProtocolContent::kColTime, r),
                                         protocolCell(table, ProtocolContent::kColSplit, r)));
        }
        appendLine(out, "</pre>");
    }
    appendTail(out, applicationTitle);
    // Converted last, because the padding and htmlPageText work on UTF-8 characters.
    return toFileEncoding(out);
}

// The one way to the disk for both public write functions. ownerOnly and refuseLinks are
// independent, hence the four writers below.
std::optional<ErrorBoxMessage> writeReport(const QString& fileName, const std::string& bytes,
                                           bool ownerOnly, bool refuseLinks) {
    // Tested first so that the operator gets the message about the link; a failure inside a writer
    // ends in the general write error.
    if (refuseLinks && isSymbolicLink(fileName))
        return symbolicLinkRefusedMessage(fileName);
    bool written = false;
    if (refuseLinks)
        written = ownerOnly ? writeOwnerOnlyFileAtomicallyRefusingLinks(fileName, bytes)
                            : writeFileAtomicallyRefusingLinks(fileName, bytes);
    else
        written = ownerOnly ? writeOwnerOnlyFileAtomically(fileName, bytes)
                            : writeFileAtomically(fileName, bytes);
    if (!written)
        return writeErrorBox(fileName);
    return std::nullopt;
}
} // namespace

// Escapes markup and writes each character the file encoding lacks as a numeric reference: "ü"
// stays as it is, while "ł" (U+0142) becomes "&#322;" instead of a question mark.
std::string htmlPageText(std::string_view text) {
    // Has to come before the references are made, or the "&" that starts each of them would be
    // escaped too.
    std::string escaped = htmlEscapeText(text);
    std::string out;
    out.reserve(escaped.size());
    std::size_t pos = 0;
    while (pos < escaped.size()) {
        const std::size_t start = pos;
        // nextChar moves pos behind the character, so start and pos enclose its bytes.
        const char32_t c = nextChar(escaped, pos);
        const std::string_view ch(escaped.data() + start, pos - start);
        // ASCII is kept without the conversion test. Other characters stay only when fitting them
        // to the file encoding changes nothing.
        if (c < 0x80 || fittedToFileEncoding(ch) == ch) {
            out += ch;
        } else {
            // Large enough for any 32-bit value: two characters, ten digits, the semicolon and the
            // closing NUL make 14.
            char ref[16];
            std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(c));
            out += ref;
        }
    }
    return out;
}

std::string htmlReportText(const ProtocolContent& table, const std::string& applicationTitle,
                           const ParticipantList& participants, const ReportHeading& heading) {
    // A non-empty list alone selects the layout with names, even if none of its numbers occurs in
    // the table.
    if (!participants.empty())
        return namedReportText(table, applicationTitle, participants, heading);
    std::string out;
    out.reserve(2048 + static_cast<std::size_t>(table.rowCount()) * 42);
    appendHead(out, applicationTitle);
    // Without an event name this layout has no heading at all, not even the date; the one with
    // names still shows the date.
    if (!heading.eventName.empty())
        appendHeading(out, heading);
    appendLine(out, "<PRE>");
    const int rows = reportRows(table);
    // Starts at row 0, so the header row becomes the first line of the block.
    for (int r = 0; r < rows; ++r)
        appendLine(out, htmlReportRowLine(table, r));
    appendLine(out, "</pre>");
    appendTail(out, applicationTitle);
    return toFileEncoding(out);
}

std::optional<ErrorBoxMessage> writeHtmlReport(const ProtocolContent& table,
                                               const std::string& applicationTitle,
                                               const QString& fileName,
                                               const ParticipantList& participants,
                                               const ReportHeading& heading) {
    // A page with participants is written for its owner only, by the same test that selects the
    // layout with names.
    return writeReport(fileName, htmlReportText(table, applicationTitle, participants, heading),
                       !participants.empty(), false);
}

std::optional<ErrorBoxMessage> writeHtmlReportRefusingLinks(const ProtocolContent& table,
                                                            const std::string& applicationTitle,
                                                            const QString& fileName,
                                                            const ParticipantList& participants,
                                                            const ReportHeading& heading) {
    // Same text and same owner-only rule as writeHtmlReport, but a target that is a symbolic link
    // is refused with its own message.
    return writeReport(fileName, htmlReportText(table, applicationTitle, participants, heading),
                       !participants.empty(), true);
}

// Adds no folder, so a plain title gives a name relative to the working directory.
QString htmlReportFileName(const QString& applicationTitle) {
    return applicationTitle + QStringLiteral(".html");
}
