#include "reports/HtmlReport.h"

#include "base/FileEncoding.h"
#include "base/Utf8Text.h"
#include "base/files/AtomicFileWriter.h"
#include "base/files/InPlaceWrite.h"
#include "reports/ProtocolFile.h"

namespace {
// The brand in the signature, in its two colours, and the ending of the maker's address.
constexpr const char* kBrandFirst = "Quil";
constexpr const char* kBrandSecond = "let";

std::string addressEnding(std::string_view address) {
    const std::size_t dot = address.find_last_of('.');
    return std::string(dot == std::string_view::npos ? address : address.substr(dot));
}

void appendLine(std::string& out, std::string_view line) {
    out += line;
    out += "\r\n";
}

void appendHead(std::string& out, const std::string& title) {
    const std::string attrTitle = htmlEscapeAttribute(title);
    appendLine(out, "<HTML>");
    appendLine(out, "<HEAD>");
    appendLine(out, std::string("<!--") + kMakerWebAddress + " software -->");
    appendLine(out, "<TITLE>" + htmlEscapeText(title) + "</TITLE>");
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
    appendLine(out, "\tWIDTH: 649px;");
    appendLine(out, "\tbackground-repeat: repeat-y;");
    appendLine(out, "\ttext-transform: uppercase;");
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
    appendLine(out, "<PRE>");
}

void appendTail(std::string& out, const std::string& title) {
    appendLine(out, "</pre>");
    appendLine(out, "<FONT face=Arial size=4><B>");
    appendLine(out, std::string("<P align=right><a style=\"cursor:help\" href=\"") +
                        htmlEscapeAttribute(kMakerWebAddress) + "\" title=\"" +
                        htmlEscapeAttribute(title) + "\"><FONT color=#FF0000>" + kBrandFirst +
                        "<FONT color=#009900>" + kBrandSecond + "<FONT color=#999999>" +
                        htmlEscapeText(addressEnding(kMakerWebAddress)) +
                        "</a><FONT color=#666600 size=3>&nbsp;Software</P>");
    appendLine(out, "</body></html>");
}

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
            out += attribute ? "&quot;" : "\"";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

ErrorBoxMessage writeErrorBox(const QString& fileName) {
    return {"Error", "Der Schreibfehler der Datei: " + fileName.toStdString()};
}
} // namespace

std::string padCell(std::string_view text, int width, bool fillRight) {
    if (width <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    std::string cell(leadingChars(text, w));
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

static_assert(ProtocolTable::kColCount <= HtmlColumnWidths.size() + 1,
              "every written column needs a width");

std::string htmlReportRowLine(const ProtocolContent& table, int row) {
    std::string line;
    for (int c = 0; c + 1 < table.colCount(); ++c) {
        std::string cell = table.getCell(c, row);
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

std::string htmlReportText(const ProtocolContent& table, const std::string& applicationTitle) {
    std::string out;
    out.reserve(2048 + static_cast<std::size_t>(table.rowCount()) * 42);
    appendHead(out, applicationTitle);
    int rows = table.rowCount();
    if (table.getCell(ProtocolTable::kColNumber, rows - 1).empty())
        --rows;
    for (int r = 0; r < rows; ++r)
        appendLine(out, htmlReportRowLine(table, r));
    appendTail(out, applicationTitle);
    return toFileEncoding(out);
}

std::optional<ErrorBoxMessage> writeHtmlReport(const ProtocolContent& table,
                                               const std::string& applicationTitle,
                                               const QString& fileName) {
    if (!writeFileAtomically(fileName, htmlReportText(table, applicationTitle)))
        return writeErrorBox(fileName);
    return std::nullopt;
}

std::optional<ErrorBoxMessage> writeHtmlReportRefusingLinks(const ProtocolContent& table,
                                                            const std::string& applicationTitle,
                                                            const QString& fileName) {
    if (isSymbolicLink(fileName))
        return symbolicLinkRefusedMessage(fileName);
    if (!writeFileAtomicallyRefusingLinks(fileName, htmlReportText(table, applicationTitle)))
        return writeErrorBox(fileName);
    return std::nullopt;
}

QString htmlReportFileName(const QString& applicationTitle) {
    return applicationTitle + QStringLiteral(".html");
}
