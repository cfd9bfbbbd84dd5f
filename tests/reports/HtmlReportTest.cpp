/*
 * Pins the HTML report down to the byte: how a cell is fitted, how a table row becomes a line,
 * which rows are written, and how the page around them looks with and without participants. The
 * order of steps inside a line matters and is tested from several sides: the first comma turns
 * into a point, the text is cut and filled by characters, and only then is markup escaped.
 * Conversion to Windows-1252 comes last, so expected texts are either converted or spelled in
 * bytes. The last tests cover the event heading, character references and the mode of the saved
 * file.
 */
#include "reports/HtmlReport.h"

#include "ExampleProtocol.h"
#include "FileTestUtil.h"
#include "base/FileEncoding.h"
#include "reports/ProtocolFile.h"
#include "support/FileModes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The page for the title "racetimer", with the rows in between.
std::string page(const std::vector<std::string>& rowLines) {
    // Written out in full and not taken from the report code, so that a change to the fixed parts
    // of the page fails here.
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

// Columns of 5, 7, 12 and 12 characters, each followed by one blank: 6 + 8 + 13 + 13 gives 40.
const std::string kHeaderLine = "Platz Nr.             Zeit        Split ";

class HtmlReportTest : public TempDirTest {};

// The angle brackets show that the event name is escaped.
const ReportHeading kHeading{"Kreismeisterschaft <2024>", "01.05.2024"};

// The page's text between its heading and its signature.
std::string body(const std::string& page) {
    // The 32 below is the length of this text with its line end; both must change together.
    const std::size_t from = page.find("<H1>Zeitenprotokoll</H1></div>\r\n");
    const std::size_t to = page.find("<FONT face=Arial size=4><B>");
    // Returns the whole page as the mismatch, so a failing comparison shows what was written and
    // no position is computed from a failed search.
    if (from == std::string::npos || to == std::string::npos)
        return "<no body in " + page + ">";
    return page.substr(from + 32, to - from - 32);
}
} // namespace

// The text is cut to the width or filled up to it, and one blank follows as the gap to the next
// column. "12345678" at width 7 gives "1234567 ". A width of zero or less gives nothing, not even
// that blank.
TEST(HtmlReport, padCell) {
    struct Case {
        const char* text;
        int width;
        // True puts the blanks after the text, as for place and number; false puts them before it,
        // as for the times.
        bool fillRight;
        const char* result;
    };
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
    // The fifth cell, the start tick, is not in the lines. The running rider's empty time still
    // takes its 13 characters, so the split stays in its column.
    const std::vector<std::string> rows = {
        kHeaderLine,
        "1     12             58.91        30.00 ",
        "2     7            1.02.37         0.00 ",
        "-     3                         1.00.00 ",
    };
    // Rows 0 to 3 are the header and the three competitors; the spare row is row 4.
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
    // "Jörg" has 4 of 7 characters, so 3 blanks and the gap follow, then 9 blanks before the 3
    // characters of "€ 5". After it come its gap and 8 blanks before the 4 umlauts. Counting UTF-8
    // bytes would make every one of these fillings too short.
    const std::string row = "1     J\xF6rg" + std::string(4 + 9, ' ') + "\x80 5" +
                            std::string(1 + 8, ' ') + "\xC4\xD6\xDC\xDF \r\n";
    EXPECT_NE(text.find("\r\n" + row), std::string::npos) << text;
}

TEST(HtmlReport, WhichRowsAreWritten) {
    ProtocolTable fresh;
    fresh.setupTable();
    // The blank row is the last row and has no number, so just the header line remains.
    EXPECT_EQ(htmlReportText(fresh, "racetimer"), page({kHeaderLine}))
        << "a blank row has no number";

    // A loaded start list: the last row carries a number, so every row is written.
    ProtocolTable list;
    // The cells not given stay empty but are filled to full width, so the lines still have 40
    // characters. The second number loses its eighth digit.
    fillTable(list, {{"-", "5"}, {"-", "12345678"}});
    EXPECT_EQ(htmlReportText(list, "racetimer"),
              page({kHeaderLine, "-     5                                 ",
                    "-     1234567                           "}));

    // Only the last row is tested for its number.
    ProtocolTable gap;
    // The first row has no number either, yet it is written, because it is not the last.
    fillTable(gap, {{"-", ""}, {"-", "4"}, {"-", ""}});
    EXPECT_EQ(htmlReportText(gap, "racetimer"),
              page({kHeaderLine, "-                                       ",
                    "-     4                                 "}));
}

TEST(HtmlReport, OnlyTheFirstCommaBecomesAPoint) {
    ProtocolTable table;
    fillTable(table, {{"1,2,3", "a,b", "1:00.00,00", ",,", "hidden"}});
    // "1,2,3" becomes "1.2,3" and fits its 5 characters exactly, and ",," becomes ".,". The fifth
    // cell never shows.
    EXPECT_EQ(htmlReportRowLine(table, 1), "1.2,3 a.b       1:00.00.00           ., ");
}

TEST(HtmlReport, MarkupInCellsAndTitleIsEscaped) {
    ProtocolTable table;
    fillTable(table, {{"<b>", "A&B", "</PRE>", "\"q\"", "<x>"}});
    const std::string line = htmlReportRowLine(table, 1);
    // "<b>" counts as 3 of 5 characters, so 2 blanks and the gap follow it, although its escaped
    // form is 9 characters long. Escaping first would have cut it in the middle of an entity.
    EXPECT_EQ(line, "&lt;b&gt;   A&amp;B           &lt;/PRE&gt;          \"q\" ")
        << "escaped after fitting: the visible widths stay";

    const std::string title = "T\"><script>x&y</script>";
    // The title stands in two kinds of places. As the text of TITLE its quote may stay; in the
    // attribute values it has to become &quot; or it would end the attribute early.
    const std::string text = htmlReportText(table, title);
    EXPECT_NE(text.find("<TITLE>T\"&gt;&lt;script&gt;x&amp;y&lt;/script&gt;</TITLE>\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("<META name=keywords content=\"T&quot;&gt;&lt;script&gt;x&amp;y&lt;/"
                        "script&gt;\">\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("title=\"T&quot;&gt;&lt;script&gt;x&amp;y&lt;/script&gt;\">"),
              std::string::npos);
    // Catches a place where the title goes in raw, also one the checks above do not name.
    EXPECT_EQ(text.find("<script>"), std::string::npos);
    EXPECT_EQ(text.find("<b>"), std::string::npos);
}

TEST(HtmlReport, OrdinaryCellsAreWrittenAsTheyAre) {
    // Every character of the files but & < > passes unchanged, quotes included: ordinary
    // protocols give the same page as before escaping existed.
    std::string bytes;
    // Starts at 1, which leaves out NUL; without the three markup characters 252 bytes remain, or
    // 21 chunks of 12.
    for (int b = 1; b < 256; ++b)
        if (b != '&' && b != '<' && b != '>')
            bytes.push_back(static_cast<char>(b));
    for (std::size_t start = 0; start < bytes.size(); start += 12) {
        // The table holds text and not file bytes, so the bytes are decoded first. Twelve
        // characters fill the two wide columns exactly, while the place and number columns cut
        // them.
        const std::string chunk = fromFileEncoding(bytes.substr(start, 12));
        ProtocolTable table;
        fillTable(table, {{chunk, chunk, chunk, chunk}});
        std::string cell = chunk;
        // Replaced before fitting, as in the report. The comma is the seventh character of its
        // chunk, so the place column cuts it off and the number column just keeps it.
        if (const auto comma = cell.find(','); comma != std::string::npos)
            cell[comma] = '.';
        EXPECT_EQ(htmlReportRowLine(table, 1), padCell(cell, 5, true) + padCell(cell, 7, true) +
                                                   padCell(cell, 12, false) +
                                                   padCell(cell, 12, false))
            << start;
    }
}

TEST_F(HtmlReportTest, writeHtmlReport) {
    ExampleRace race;
    const QString name = htmlReportFileName("racetimer");
    EXPECT_EQ(name, "racetimer.html");
    const QString target = path(name);
    // The old file is longer than the report, so a write that did not replace it whole would leave
    // a tail of "z".
    writeBytes(target, std::string(20000, 'z'));
    EXPECT_EQ(writeHtmlReport(race.table, "racetimer", target), std::nullopt);
    EXPECT_EQ(readBytes(target), htmlReportText(race.table, "racetimer"));
    // The target is the sole entry: no temporary file stays behind.
    EXPECT_EQ(entries(), QStringList{"racetimer.html"});
}

// With participants: a section per category in the list's order with its own places, the riders
// without a category last, the names beside the numbers (escaped, letters outside Windows-1252 as
// character references), headed by the event and the day.
TEST(HtmlReport, ParticipantsGiveASectionPerCategoryWithItsOwnPlaces) {
    // Rider 7 is second overall but gets place 1 in "Damen", so places are counted anew in each
    // section. Number 99 is in the list but not in the table and appears nowhere.
    ExampleRace race;
    const std::string text = htmlReportText(race.table, "racetimer", exampleRiders(), kHeading);
    const std::string header = "Platz Nr.     Name                     Verein                 "
                               "Klasse               Zeit        Split ";
    // Written as UTF-8 and converted for the comparison. Letters that Windows-1252 lacks already
    // stand as references, but the filling counts each of them as one character.
    const std::string expected =
        "<H2>Kreismeisterschaft &lt;2024&gt; &ndash; 01.05.2024</H2>\r\n"
        "<H3>Damen</H3>\r\n<PRE>\r\n" +
        header +
        "\r\n"
        "1     7       Anna Bäcker              RV &lt;Süd&gt;               Damen             "
        "1.02.37         0.00 \r\n"
        "</pre>\r\n<H3>Herren</H3>\r\n<PRE>\r\n" +
        header +
        "\r\n"
        "1     12      &#321;ukasz &#379;ó&#322;&#263;              Berg, Tal e.V.         Herren "
        "             58.91        30.00 \r\n"
        "</pre>\r\n<H3>ohne Klasse</H3>\r\n<PRE>\r\n" +
        header +
        "\r\n"
        "-     3       Jörg Müller              Berg; Tal                                       "
        "      1.00.00 \r\n"
        "</pre>\r\n";
    EXPECT_EQ(body(text), toFileEncoding(expected));
    // The plain page sets uppercase in the style of PRE; with names this line takes its place.
    EXPECT_NE(text.find("\ttext-transform: none;\r\n"), std::string::npos)
        << "names keep their case";
    EXPECT_EQ(text.find("uppercase"), std::string::npos);
    // The fixed parts of the page hold no question mark, so one found here would be a letter the
    // conversion replaced.
    EXPECT_EQ(text.find('?'), std::string::npos) << "no letter lost to the encoding";
    EXPECT_EQ(text.rfind("<HTML>\r\n<HEAD>\r\n", 0), 0u);
    EXPECT_NE(text.find("&nbsp;Software</P>\r\n</body></html>\r\n"), std::string::npos);
}

// Within a category: ties share a place, the rider on the course comes after the timed ones, a
// number the list does not know and a rider without a category go to "ohne Klasse"; a long name
// is not cut.
TEST(HtmlReport, PlacesWithinACategoryAndRidersTheListDoesNotKnow) {
    ProtocolTable table;
    // The overall places are 1, 2, 2, - and 4. In category A numbers 6 and 8 tie at 51,00 and both
    // get place 1, and number 4 has no time and keeps "-".
    fillTable(table, {{"1", "5", "50,00", "", "1"},
                      {"2", "6", "51,00", "", "2"},
                      {"2", "8", "51,00", "", "3"},
                      {"-", "4", "", "0,00", "4"},
                      {"4", "77", "55,00", "", "5"},
                      {"", "", "", "", ""}});
    // Longer than the name column, which unlike the place and number columns lets it run over.
    const std::string longName(30, 'x');
    const ParticipantList riders({{"4", "Vier", "", "A", ""},
                                  {"6", "Sechs", "", "A", ""},
                                  {"8", longName, "", "A", ""},
                                  {"5", "Fünf", "", "", ""}});
    const std::string text = htmlReportText(table, "racetimer", riders, kHeading);
    // Gives each line of a section as its first 14 characters, a bar and the name; a missing
    // section gives an empty list, which then fails the comparison.
    const auto linesOf = [&text](const std::string& section) {
        std::vector<std::string> lines;
        std::size_t at = text.find("<H3>" + section + "</H3>\r\n<PRE>\r\n");
        if (at == std::string::npos)
            return lines;
        // The 7 skips "<PRE>" and its line end; the next line end found is that of the header
        // line, and the 2 steps over it.
        at = text.find("\r\n", text.find("<PRE>", at) + 7) + 2; // past the header line
        for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = text.substr(at, end - at);
            if (line == "</pre>")
                break;
            // Place and number, then the name up to the blanks after it.
            const std::string name = line.substr(14, line.find("  ", 14) - 14);
            lines.push_back(line.substr(0, 14) + "|" + (name == " " ? "" : name));
        }
        return lines;
    };
    EXPECT_EQ(linesOf("A"),
              (std::vector<std::string>{"1     6       |Sechs", "1     8       |" + longName,
                                        "-     4       |Vier"}));
    // Number 77 is not in the list and number 5 has no category, yet they are ranked together:
    // 50,00 before 55,00 gives places 1 and 2, where 77 was 4 overall.
    EXPECT_EQ(linesOf("ohne Klasse"),
              (std::vector<std::string>{"1     5       |F\xFCnf", "2     77      |"}));
}

TEST(HtmlReport, TheEventNameHeadsThePageWithoutParticipantsToo) {
    ExampleRace race;
    const std::string plain = htmlReportText(race.table, "racetimer");
    // A day without an event name adds no heading at all.
    EXPECT_EQ(htmlReportText(race.table, "racetimer", {}, {"", "01.05.2024"}), plain)
        << "without an event name the page stays as it was";
    const std::string named = htmlReportText(race.table, "racetimer", {}, {"Łódź", "01.05.2024"});
    const std::string heading = "<H1>Zeitenprotokoll</H1></div>\r\n";
    std::string expected = plain;
    expected.insert(expected.find(heading) + heading.size(),
                    "<H2>&#321;ód&#378; &ndash; 01.05.2024</H2>\r\n");
    // The plain page is pure ASCII here, so converting the whole text again changes nothing but
    // the inserted "ó".
    EXPECT_EQ(named, toFileEncoding(expected));
}

TEST(HtmlReport, htmlPageText) {
    struct Case {
        const char* text;
        const char* page;
    };
    // The result is still UTF-8: letters that Windows-1252 has pass through for the later
    // conversion, others become decimal references. A character beyond 16 bits gives one reference
    // to its code point, not two halves, and an invalid byte gives the replacement character
    // 65533. Quotes stay, since this is for text and not for attributes.
    const Case cases[] = {
        {"", ""},
        {"Anna", "Anna"},
        {"Müller €", "Müller €"}, // Windows-1252 holds them
        {"Łukasz Żółć", "&#321;ukasz &#379;ó&#322;&#263;"},
        {"<b>&\"", "&lt;b&gt;&amp;\""},
        {"🚴", "&#128692;"},
        {"\xFF", "&#65533;"}, // a byte that is no character
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlPageText(c.text), c.page) << c.text;
}

// A page that names riders is its owner's only, whatever the mask and the old file's mode; the
// page without names keeps the mode it has today.
TEST_F(HtmlReportTest, ThePageWithNamesIsForItsOwnerOnly) {
    // With a mask of 0 no bits are taken away, so a mode of 0600 can come only from the writer
    // itself.
    const ScopedUmask open(0);
    ExampleRace race;
    struct Case {
        const char* what;
        bool named;
        bool refusingLinks;
        int mode;
    };
    // Both ways of writing must behave alike, whether they refuse links or not: the names alone
    // decide the mode.
    const Case cases[] = {
        {"saved, without names", false, false, 0666},
        {"saved, with names", true, false, 0600},
        {"report button, without names", false, true, 0666},
        {"report button, with names", true, true, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QString::fromLatin1(c.what) + ".html");
        writeBytes(file, "alt");
        // The old file is open to everyone, so the named cases show that its mode is not carried
        // over, and the unnamed ones that it is.
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ReadGroup | QFile::WriteGroup |
                                                    QFile::ReadOther | QFile::WriteOther));
        const ParticipantList riders = c.named ? exampleRiders() : ParticipantList();
        const auto error =
            c.refusingLinks
                ? writeHtmlReportRefusingLinks(race.table, "racetimer", file, riders, kHeading)
                : writeHtmlReport(race.table, "racetimer", file, riders, kHeading);
        EXPECT_FALSE(error.has_value());
        EXPECT_EQ(modeOf(file), c.mode);
        // The restricted mode must not cost any content: the bytes are the same as those of the
        // page built in memory.
        EXPECT_EQ(readBytes(file), htmlReportText(race.table, "racetimer", riders, kHeading));
    }
}
