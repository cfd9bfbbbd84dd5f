/*
 * Checks the HTML report from single cells up to the saved file. padCell fits one cell,
 * htmlReportRowLine joins four fitted cells into a line, htmlReportText sets the lines into the
 * page, and writeHtmlReport saves it. The tests follow that order and add the rules that cut
 * across it: encoding, which rows appear, comma replacement and escaping. The expected page is
 * built here from a literal, so a changed byte in the fixed markup fails too.
 */
#include "reports/HtmlReport.h"

#include "ExampleProtocol.h"
#include "FileTestUtil.h"
#include "base/FileEncoding.h"
#include "reports/ProtocolFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The page for the title "racetimer", with the rows in between.
std::string page(const std::vector<std::string>& rowLines) {
    std::string out = "<HTML>\r\n"
                      "<HEAD>\r\n"
                      "<!--https://www.quillet.example software -->\r\n"
                      "<TITLE>racetimer</TITLE>\r\n"
                      "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\r\n"
                      "<META name=keywords content=\"racetimer\">\r\n"
                      "<META name=description content=\"Quillet professional software "
                      "development for all\">\r\n"
                      "<META name=\"Webdesign\" content=\"https://webdesign.quillet.example\">\r\n"
                      "<STYLE type=text/css>\r\n"
                      "body {  background-color:#ECF5FF;\r\n"
                      "\tfont-family:Arial;\r\n"
                      "\tscrollbar-base-color:#8C8CC6;\r\n"
                      "\tscrollbar-3dlight-color:#FFFFFF;\r\n"
                      "\tscrollbar-arrow-color:#FFFFFF;\r\n"
                      "\tscrollbar-darkshadow-color:0;\r\n"
                      "\tscrollbar-face-color:#91B5FF;\r\n"
                      "\tscrollbar-highlight-color:#FFFFFF;\r\n"
                      "\tscrollbar-shadow-color:0;\r\n"
                      "\tscrollbar-track-color:#ECF5FF;}\r\n"
                      "h1 {\tbackground:#FFFFFF;\r\n"
                      "\tfont-size:14pt;\tcolor:#333333;\r\n"
                      "\tfont-style:italic;\r\n"
                      "\tborder-bottom:4px double;\r\n"
                      "\tpadding-bottom:4px;}\r\n"
                      "pre {\tbackground-color: #FFFFFF;\r\n"
                      "\tbackground-image: url(Quillet.gif);\r\n"
                      "\tline-height: 22px;\r\n"
                      "\tWIDTH: 649px;\r\n"
                      "\tbackground-repeat: repeat-y;\r\n"
                      "\ttext-transform: uppercase;\r\n"
                      "\tborder:solid;\r\n"
                      "\tborder-width: 0px 0px 1px;\r\n"
                      "\tborder-color: black black #999999}\r\n"
                      "A:hover{background-color: #FFFFFF;\r\n"
                      "\tTEXT-DECORATION: none}\r\n"
                      "</STYLE>\r\n"
                      "</HEAD>\r\n"
                      "<BODY>\r\n"
                      "<DIV style=\"FILTER: Blur(direction=225, strength=6); WIDTH:100%\">\r\n"
                      "<H1>Zeitenprotokoll</H1></div>\r\n"
                      "<PRE>\r\n";
    // Row lines are passed in without a line end, as htmlReportRowLine returns them; the page adds
    // it.
    for (const auto& line : rowLines)
        out += line + "\r\n";
    out += "</pre>\r\n"
           "<FONT face=Arial size=4><B>\r\n"
           "<P align=right><a style=\"cursor:help\" href=\"https://www.quillet.example\" "
           "title=\"racetimer\"><FONT color=#FF0000>Quil<FONT color=#009900>let<FONT "
           "color=#999999>.example</a><FONT color=#666600 size=3>&nbsp;Software</P>\r\n"
           "</body></html>\r\n";
    return out;
}

// The columns are 5, 7, 12 and 12 characters wide, each followed by one space, so a row without
// escapes is 40 characters long. The first two are filled on the right, the two times on the left.
const std::string kHeaderLine = "Platz Nr.             Zeit        Split ";

class HtmlReportTest : public TempDirTest {};
} // namespace

TEST(HtmlReport, padCell) {
    struct Case {
        const char* text;
        int width;
        bool fillRight;
        const char* result;
    };
    // A text is cut or filled to the width and then gets one space more: "Nr." at width 7 gets
    // four fill spaces and the separator. A width of zero or less gives an empty string, without
    // even the separator.
    const Case cases[] = {
        {"Platz", 5, true, "Platz "},
        {"Nr.", 7, true, "Nr.     "},
        {"Zeit", 12, false, "        Zeit "},
        {"1.02.37", 12, false, "     1.02.37 "},
        {" ", 12, false, "             "},
        {"", 3, true, "    "},
        {"12345678", 7, true, "1234567 "},
        {"12345678", 7, false, "1234567 "},
        {"abc", 3, false, "abc "},
        {"abc", 1, false, "a "},
        {"abc", 0, true, ""},
        {"abc", -4, false, ""},
        // Widths count characters, not bytes.
        {"äöü", 2, true, "äö "},
        {"ä", 3, false, "  ä "},
        {"€uro", 3, true, "€ur "},
        {"Jörg", 5, true, "Jörg  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(padCell(c.text, c.width, c.fillRight), c.result)
            << c.text << " " << c.width << " " << c.fillRight;
}

TEST(HtmlReport, WorkedExampleByteForByte) {
    ExampleRace race;
    const std::vector<std::string> rows = {
        kHeaderLine,
        "1     12             58.91        30.00 ",
        "2     7            1.02.37         0.00 ",
        "-     3                         1.00.00 ",
    };
    // Row 0 is the header and goes through the same function as the data rows. The table's fifth
    // column does not appear in a line.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(htmlReportRowLine(race.table, r), rows[static_cast<std::size_t>(r)]) << r;
    EXPECT_EQ(htmlReportText(race.table, "racetimer"), page(rows)) << "the spare row is left out";
}

// The page is Windows-1252, as its head declares, and its fields are filled by characters.
TEST(HtmlReport, UmlautsAndTheEuroSignAreWindows1252OnThePage) {
    ProtocolTable table;
    fillTable(table, {{"1", "Jörg", "€ 5", "ÄÖÜß", "1"}});
    const std::string text = htmlReportText(table, "Zeitlauf München");
    EXPECT_NE(text.find("<TITLE>Zeitlauf M\xFCnchen</TITLE>\r\n"), std::string::npos);
    // The sums are fill plus separator. Jörg leaves 3 of 7 free and the separator makes 4; "€ 5"
    // is 3 characters, so 9 of 12 come before it. Counted in UTF-8 bytes it would be 5 and get
    // just 7.
    const std::string row = "1     J\xF6rg" + std::string(4 + 9, ' ') + "\x80 5" +
                            std::string(1 + 8, ' ') + "\xC4\xD6\xDC\xDF \r\n";
    // The line break in front ties the match to the start of a line.
    EXPECT_NE(text.find("\r\n" + row), std::string::npos) << text;
}

TEST(HtmlReport, WhichRowsAreWritten) {
    ProtocolTable fresh;
    fresh.setupTable();
    EXPECT_EQ(htmlReportText(fresh, "racetimer"), page({kHeaderLine}))
        << "a blank row has no number";

    // A loaded start list: the last row carries a number, so every row is written.
    ProtocolTable list;
    // The second number has eight digits and loses its last one to the column width of 7.
    fillTable(list, {{"-", "5"}, {"-", "12345678"}});
    EXPECT_EQ(htmlReportText(list, "racetimer"),
              page({kHeaderLine, "-     5                                 ",
                    "-     1234567                           "}));

    // Only the last row is tested for its number.
    ProtocolTable gap;
    // The first row has no number either but is written, because it is not the last; the last row
    // is dropped.
    fillTable(gap, {{"-", ""}, {"-", "4"}, {"-", ""}});
    EXPECT_EQ(htmlReportText(gap, "racetimer"),
              page({kHeaderLine, "-                                       ",
                    "-     4                                 "}));
}

TEST(HtmlReport, OnlyTheFirstCommaBecomesAPoint) {
    ProtocolTable table;
    // Each cell is treated on its own: "1,2,3" becomes "1.2,3" and ",," becomes ".,". The fifth
    // cell is there to show that it stays off the page.
    fillTable(table, {{"1,2,3", "a,b", "1:00.00,00", ",,", "hidden"}});
    EXPECT_EQ(htmlReportRowLine(table, 1), "1.2,3 a.b       1:00.00.00           ., ");
}

TEST(HtmlReport, MarkupInCellsAndTitleIsEscaped) {
    ProtocolTable table;
    // Escaping first would break the fit: "&lt;b&gt;" has nine characters and would be cut to
    // "&lt;b" at width 5. Fitted first, "<b>" gets two fill spaces and the separator, and grows
    // afterwards.
    fillTable(table, {{"<b>", "A&B", "</PRE>", "\"q\"", "<x>"}});
    const std::string line = htmlReportRowLine(table, 1);
    EXPECT_EQ(line, "&lt;b&gt;   A&amp;B           &lt;/PRE&gt;          \"q\" ")
        << "escaped after fitting: the visible widths stay";

    // The title stands both as element text and inside quoted attributes. A quote may stay as it
    // is in the text, but in an attribute it would end the value, so there it becomes &quot;.
    const std::string title = "T\"><script>x&y</script>";
    const std::string text = htmlReportText(table, title);
    EXPECT_NE(text.find("<TITLE>T\"&gt;&lt;script&gt;x&amp;y&lt;/script&gt;</TITLE>\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("<META name=keywords content=\"T&quot;&gt;&lt;script&gt;x&amp;y&lt;/"
                        "script&gt;\">\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("title=\"T&quot;&gt;&lt;script&gt;x&amp;y&lt;/script&gt;\">"),
              std::string::npos);
    EXPECT_EQ(text.find("<script>"), std::string::npos);
    // The search is case-sensitive, so the page's own <B> does not match.
    EXPECT_EQ(text.find("<b>"), std::string::npos);
}

TEST(HtmlReport, OrdinaryCellsAreWrittenAsTheyAre) {
    // Every character of the files but & < > passes unchanged, quotes included: ordinary
    // protocols give the same page as before escaping existed.
    std::string bytes;
    // Byte 0 is left out along with the three escaped characters, which leaves 252 bytes, or 21
    // chunks of 12.
    for (int b = 1; b < 256; ++b)
        if (b != '&' && b != '<' && b != '>')
            bytes.push_back(static_cast<char>(b));
    // Twelve is the width of the two time columns, so there a chunk is shown whole; the first two
    // columns show its first 5 and 7 characters.
    for (std::size_t start = 0; start < bytes.size(); start += 12) {
        const std::string chunk = fromFileEncoding(bytes.substr(start, 12));
        ProtocolTable table;
        fillTable(table, {{chunk, chunk, chunk, chunk}});
        std::string cell = chunk;
        // Each byte value occurs once, so just one chunk holds a comma. It is the seventh
        // character there, cut off in the first column and the last one visible in the second.
        if (const auto comma = cell.find(','); comma != std::string::npos)
            cell[comma] = '.';
        // The expected line is built with padCell alone, without escaping, so an escape added for
        // another character would show as a difference.
        EXPECT_EQ(htmlReportRowLine(table, 1), padCell(cell, 5, true) + padCell(cell, 7, true) +
                                                   padCell(cell, 12, false) +
                                                   padCell(cell, 12, false))
            << start;
    }
}

TEST_F(HtmlReportTest, writeHtmlReport) {
    ExampleRace race;
    const QString name = htmlReportFileName("racetimer");
    // The name has no folder; path() puts it into the test's own folder.
    EXPECT_EQ(name, "racetimer.html");
    const QString target = path(name);
    // Longer than the page, so old bytes left behind it would fail the comparison.
    writeBytes(target, std::string(20000, 'z'));
    EXPECT_EQ(writeHtmlReport(race.table, "racetimer", target), std::nullopt);
    EXPECT_EQ(readBytes(target), htmlReportText(race.table, "racetimer"));
    // Just the report may remain, so a temporary file left by the writer would be noticed.
    EXPECT_EQ(entries(), QStringList{"racetimer.html"});
}
