#pragma once

#include "reports/ErrorBoxMessage.h"
#include "timing/Participants.h"
#include "timing/ProtocolTable.h"

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Field widths in characters of the report's columns, by column index.
inline constexpr std::array<int, 5> HtmlColumnWidths{5, 7, 12, 12, 12};

// The maker's web site (page comment and signature link) and the page designer's.
inline constexpr const char* kMakerWebAddress = "https://www.quillet.example";
inline constexpr const char* kDesignerWebAddress = "https://webdesign.quillet.example";

// Fits a cell into a field of width characters and adds one space: filled with spaces on the
// right (fillRight) or on the left, cut to width when longer. Empty for width 0 or less.
std::string padCell(std::string_view text, int width, bool fillRight);

// Text of a page: & < > become entities. Attribute values also get their quotes escaped.
std::string htmlEscapeText(std::string_view text);
std::string htmlEscapeAttribute(std::string_view text);

// What heads the report beside its title: the event's name (empty = none) and the day
// (dd.mm.yyyy).
struct ReportHeading {
    std::string eventName;
    std::string date;

    bool operator==(const ReportHeading&) const = default;
};

// The page's text for a name (UTF-8): escaped as htmlEscapeText does, and every character that
// Windows-1252 cannot hold as a numeric character reference ("&#321;"), so that it shows as it
// is whatever the page's encoding.
std::string htmlPageText(std::string_view text);

// One preformatted line of the report (without CR LF): columns 0 to colCount - 2, the first
// comma of each cell turned into a point, fitted to HtmlColumnWidths, escaped for HTML.
std::string htmlReportRowLine(const ProtocolContent& table, int row);

// The whole page as bytes (Windows-1252, as its head declares), every line ended by CR LF. A
// last row without a start number (the spare row) is left out. An event name puts a line with it
// and the date under the page's heading.
//
// With participants the page names its riders: the columns Platz, Nr., Name, Verein, Klasse,
// Zeit and Split, and a section per category (in the list's order, each headed by its name)
// with the places within it (categoryStandings), the riders without a category or not on the
// list in a last section "ohne Klasse"; the date stands under the heading, with the event's
// name where there is one. Names are never cut: a longer one pushes its line to the right.
std::string htmlReportText(const ProtocolContent& table, const std::string& applicationTitle,
                           const ParticipantList& participants = {},
                           const ReportHeading& heading = {});

// Writes the page. Any failure returns the report's write-error box; the previous file stays.
// A page that names riders is for its owner only (0600).
std::optional<ErrorBoxMessage> writeHtmlReport(const ProtocolContent& table,
                                               const std::string& applicationTitle,
                                               const QString& fileName,
                                               const ParticipantList& participants = {},
                                               const ReportHeading& heading = {});

// The same for the report buttons' file of fixed name: a symbolic link under that name is not
// written through; its own box says so.
std::optional<ErrorBoxMessage>
writeHtmlReportRefusingLinks(const ProtocolContent& table, const std::string& applicationTitle,
                             const QString& fileName, const ParticipantList& participants = {},
                             const ReportHeading& heading = {});

// The file the report buttons write: the title with ".html", no folder (current folder).
QString htmlReportFileName(const QString& applicationTitle);
