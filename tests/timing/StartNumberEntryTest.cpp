/*
 * Checks what the start number box does on Enter and on key release, and what loading a start list
 * does to the box and the table. Enter starts a competitor while Start is enabled; while Stop is
 * enabled it looks the typed number up in the number column and then stops a running competitor or
 * only selects the row found. Key release just colours the box, black for an exact match and red
 * otherwise. All tests share the rig's table, box, race control and hand-driven tick counter, so
 * the times follow from how far a test advances the ticks.
 */
#include "timing/StartNumberEntry.h"
#include "base/RaceTimerError.h"
#include "support/RaceRig.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using B = RaceButton;
using Entries = std::vector<std::string>;

class StartNumbers : public ::testing::Test, protected RaceRig {
protected:
    // The tick counter begins at 50000, the value the first start writes into the tick column.
    StartNumbers() : RaceRig(50000) {}

    // The operator types a number and presses Enter; the key's release follows.
    void enter(const std::string& typed) {
        box.type(typed);
        entry.enterPressed();
        entry.keyReleased();
    }

    // Starts the listed competitors with Enter, 1 s apart, then selects row `select`.
    void startList(const Entries& list, int starts, int select) {
        // Competitor n starts at tick 50000 + 1000 * (n - 1), and the counter moves on after each
        // start. After three starts it stands at 53000, so stopping number 3 gives 1,00 and
        // stopping number 2 gives 2,00.
        entry.loadStartList(list);
        for (int i = 0; i < starts; ++i) {
            enter("");
            ticks.advance(1000);
        }
        // The starts themselves move the selection, so the row a test wants is chosen last.
        table.selectRow(select);
    }

    struct ColorCase {
        const char* text;
        Color expected;
    };
    // Each text typed, then the key's release: the box turns the colour the case expects.
    void expectColors(const std::vector<ColorCase>& cases) {
        for (const ColorCase& c : cases) {
            SCOPED_TRACE(c.text);
            // The box first gets the opposite colour; a key release that sets no colour then fails
            // the case instead of passing on a leftover.
            box.color = c.expected == Colors::Red ? Colors::Black : Colors::Red;
            box.type(c.text);
            entry.keyReleased();
            EXPECT_EQ(box.color, c.expected);
        }
    }
};
} // namespace

TEST_F(StartNumbers, KeyReleaseColoursByExactMatchInNumberColumn) {
    table.setCell(ProtocolTable::kColNumber, 1, "7");
    expectColors({
        {"7", Colors::Black},
        {"07", Colors::Red},
        {"", Colors::Red},
        {"7 ", Colors::Red},
        {" 7", Colors::Red},
        {"70", Colors::Red},
    });
}

// findRow("") would find a blank row; an empty box is red all the same.
TEST_F(StartNumbers, EmptyBoxIsRedAlsoWhenARowHasNoNumber) {
    ASSERT_EQ(table.getCell(ProtocolTable::kColNumber, 1), "");
    box.type("");
    entry.keyReleased();
    EXPECT_EQ(box.color, Colors::Red);
}

TEST_F(StartNumbers, EnterWhileStartIsEnabledStartsTheTypedNumberAndLeavesAnEmptyRedBox) {
    enter("42");
    // A start fills number, split and tick but leaves the time empty; an empty time beside a tick
    // marks a competitor still running.
    EXPECT_EQ(table.rowTexts(1), (ProtocolTable::Row{"-", "42", "", "0,00", "50000"}));
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_EQ(box.text(), "");
    // The red comes from the key release after Enter, which finds the box already emptied by the
    // start.
    EXPECT_EQ(box.color, Colors::Red);
}

TEST_F(StartNumbers, EnterWhileStartIsEnabledPrefersTheListNumberOfTheRow) {
    entry.loadStartList({"5", "6"});
    enter("9");
    // The typed 9 is ignored because row 1 already holds 5 from the list.
    EXPECT_EQ(column(table, ProtocolTable::kColNumber), (Entries{"5", "6"}));
    EXPECT_EQ(table.getCell(ProtocolTable::kColTick, 1), "50000");
    EXPECT_EQ(table.currentRow(), 2);
    // The next row's number is shown after the start; START empties the box.
    EXPECT_EQ(box.text(), "");
}

TEST_F(StartNumbers, EnterWithTheNumberOfAnotherRunningCompetitorStopsHim) {
    startList({"1", "2", "3"}, 3, 1);
    ASSERT_TRUE(race.enabled(B::Stop));
    ASSERT_FALSE(race.enabled(B::Start));
    // Row 1 is selected, yet the typed number decides: number 3 started at 52000 and is stopped at
    // 53000.
    enter("3");
    // Ranked after the stop: the finisher is on top.
    EXPECT_EQ(table.rowTexts(1)[1], "3");
    EXPECT_EQ(table.rowTexts(1)[2], "1,00");
    EXPECT_EQ(table.rowTexts(1)[0], "1");
    EXPECT_EQ(column(table, ProtocolTable::kColTime), (Entries{"1,00", "", "", ""}));
}

// The protocol's numbers come through its Windows-1252 files, where a letter that encoding
// lacks is '?': a typed one is looked up as that '?', as ever; an umlaut is itself.
TEST_F(StartNumbers, ATypedLetterOutsideWindows1252IsLookedUpAsAQuestionMark) {
    table.setRowCount(3);
    table.setCell(ProtocolTable::kColNumber, 1, "Jö");
    table.setCell(ProtocolTable::kColNumber, 2, "1?");
    expectColors({
        {"Jö", Colors::Black},
        {"1?", Colors::Black},
        {"1Ω", Colors::Black},
        {"1ł", Colors::Black},
        {"jö", Colors::Red},
        {"J?", Colors::Red},
        {"Ω", Colors::Red},
        {"1Ω?", Colors::Red},
    });
}

// A started competitor's number is a number; one still to start keeps the list's text.
TEST_F(StartNumbers, EnterWithALetterOutsideWindows1252SelectsTheEntryWithAQuestionMark) {
    startList({"1", "2", "3", "4?"}, 3, 1);
    // The lookup finds "4?" in row 4, which has no start yet, so Enter only moves the selection
    // there. Had the lookup failed, the selected number 1 would have been stopped.
    enter("4Ω");
    EXPECT_EQ(table.currentRow(), 4);
    EXPECT_EQ(column(table, ProtocolTable::kColTime), (Entries{"", "", "", ""}))
        << "nobody stopped";
}

TEST_F(StartNumbers, EnterWithANumberInNoRowStopsTheSelectedCompetitor) {
    startList({"1", "2", "3"}, 3, 2);
    // With no match the selection counts: row 2 started at 51000 and is stopped at 53000.
    enter("99");
    EXPECT_EQ(table.rowTexts(1)[1], "2");
    EXPECT_EQ(table.rowTexts(1)[2], "2,00");
    EXPECT_EQ(column(table, ProtocolTable::kColTime), (Entries{"2,00", "", "", ""}));
}

TEST_F(StartNumbers, EnterWithTheNumberOfAFinishedCompetitorSelectsHimAndStopsNobody) {
    startList({"1", "2", "3"}, 3, 3);
    enter("3"); // row 3 finishes and moves to the top
    ASSERT_EQ(table.rowTexts(1)[1], "3");
    // After the ranking row 2 holds number 1, who is still running. Stop is therefore enabled, and
    // a stop of the wrong competitor would show in the time column.
    table.selectRow(2);
    ASSERT_TRUE(race.enabled(B::Stop));
    const auto before = column(table, ProtocolTable::kColTime);
    enter("3");
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(column(table, ProtocolTable::kColTime), before);
    EXPECT_FALSE(race.enabled(B::Stop));
}

TEST_F(StartNumbers, EnterWithTheNumberOfACompetitorNotStartedSelectsHimAndStopsNobody) {
    startList({"1", "2", "3", "4"}, 3, 1);
    enter("4");
    EXPECT_EQ(table.currentRow(), 4);
    // Number 1 was selected and running, so an empty time column proves that finding number 4
    // replaced the stop. His empty tick shows that the same Enter did not start him either.
    EXPECT_EQ(column(table, ProtocolTable::kColTime), (Entries{"", "", "", ""}));
    EXPECT_EQ(table.getCell(ProtocolTable::kColTick, 4), "");
    EXPECT_TRUE(race.enabled(B::Start));
}

TEST_F(StartNumbers, EnterWithAnEmptyBoxSelectsTheFirstRowWithoutNumber) {
    startList({"1", "2"}, 2, 1); // the spare row 3 has no number
    // The empty text is looked up like any other and finds the spare row. That row has not
    // started, so the selected number 1 keeps running.
    enter("");
    EXPECT_EQ(table.currentRow(), 3);
    EXPECT_EQ(column(table, ProtocolTable::kColTime), (Entries{"", "", ""}));
}

TEST_F(StartNumbers, EnterWithAnEmptyBoxAndNoRowWithoutNumberStopsTheSelected) {
    startList({"1", "2", "3"}, 2, 2); // row 3 still waits for its start: no spare row yet
    ASSERT_EQ(table.findRow(ProtocolTable::kColNumber, ""), -1);
    // Without a blank row the lookup fails and the selected row 2 is stopped, 52000 - 51000 =
    // 1,00.
    enter("");
    EXPECT_EQ(table.rowTexts(1)[1], "2");
    EXPECT_EQ(table.rowTexts(1)[2], "1,00");
}

TEST_F(StartNumbers, EnterDoesNothingWhileStartAndStopAreDisabled) {
    startList({"1", "2"}, 2, 1);
    // Ending the race disables both buttons. A stop of number 2 would have ranked him into row 1,
    // which is why that row is compared before and after.
    race.endRace();
    const auto before = table.rowTexts(1);
    const int current = table.currentRow();
    enter("2");
    EXPECT_EQ(table.rowTexts(1), before);
    EXPECT_EQ(table.currentRow(), current);
}

TEST_F(StartNumbers, ThreeLineListIntoTheStartUpTable) {
    entry.loadStartList({"11", "12", "13"});
    // Header plus three entries; the spare blank row only appears once the last listed competitor
    // has started.
    ASSERT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.rowTexts(0)[1], "Nr.");
    EXPECT_EQ(column(table, ProtocolTable::kColPlace), (Entries{"-", "-", "-"}));
    EXPECT_EQ(column(table, ProtocolTable::kColNumber), (Entries{"11", "12", "13"}));
    EXPECT_EQ(box.items, (Entries{"11", "12", "13"}));
    EXPECT_EQ(box.style, ComboBoxStyle::DropDown);
    EXPECT_EQ(box.selected, 0);
    EXPECT_EQ(box.text(), "11");
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_TRUE(race.enabled(B::Start));
}

TEST_F(StartNumbers, ListCutsALongerTableAndKeepsTimes) {
    table.setRowCount(6);
    for (int r = 1; r < 6; ++r) {
        table.setCell(ProtocolTable::kColPlace, r, std::to_string(r));
        table.setCell(ProtocolTable::kColNumber, r, "n" + std::to_string(r));
        table.setCell(ProtocolTable::kColTime, r, std::to_string(r) + ",00");
        table.setCell(ProtocolTable::kColSplit, r, "0,00");
        table.setCell(ProtocolTable::kColTick, r, std::to_string(r * 1000));
    }
    // Loading rewrites place and number row by row and cuts rows 3 to 5. Time, split and tick stay
    // with the row, so "a" takes over the 1,00 that stood beside "n1".
    entry.loadStartList({"a", "b"});
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.rowTexts(1), (ProtocolTable::Row{"-", "a", "1,00", "0,00", "1000"}));
    EXPECT_EQ(table.rowTexts(2), (ProtocolTable::Row{"-", "b", "2,00", "0,00", "2000"}));
}

TEST_F(StartNumbers, ListOfTheSameLengthKeepsTheCurrentRow) {
    table.setRowCount(4);
    table.selectRow(3);
    entry.loadStartList({"x", "y", "z"});
    // The selection stays on row 3 while the box shows the first entry, so after a load the two
    // need not belong to the same competitor.
    EXPECT_EQ(table.currentRow(), 3);
    EXPECT_EQ(box.text(), "x");
}

TEST_F(StartNumbers, EmptyListEmptiesTheBoxAndTheTableKeepsItsRows) {
    entry.loadStartList({"1", "2", "3"});
    // The error arrives with the box already emptied and its style back to Simple, while the table
    // is untouched. A caller that catches it must expect this half-changed state.
    try {
        entry.loadStartList({});
        ADD_FAILURE() << "no warning raised";
    } catch (const RaceTimerError& e) {
        EXPECT_STREQ(e.what(), "Rowsize too small");
    }
    EXPECT_TRUE(box.items.empty());
    EXPECT_EQ(box.style, ComboBoxStyle::Simple);
    EXPECT_EQ(column(table, ProtocolTable::kColNumber), (Entries{"1", "2", "3"}));
}

TEST_F(StartNumbers, ListLinesWithBlanks) {
    entry.loadStartList({" 7", "8 "});
    box.type("7");
    entry.keyReleased();
    EXPECT_EQ(box.color, Colors::Red);
    box.type("8");
    entry.keyReleased();
    EXPECT_EQ(box.color, Colors::Red);

    enter("5"); // " 7" parses and wins over the typed number
    enter("5"); // "8 " does not parse: the typed number is taken
    // A start writes the parsed number, so " 7" becomes "7" without its blank. The empty last row
    // was added after the second start.
    EXPECT_EQ(column(table, ProtocolTable::kColNumber), (Entries{"7", "5", ""}));
}

TEST_F(StartNumbers, NonNumericEntriesStayUntilStart) {
    entry.loadStartList({"Meier", "Huber"});
    EXPECT_EQ(column(table, ProtocolTable::kColNumber), (Entries{"Meier", "Huber"}));
    enter("");
    // Neither "Meier" nor the empty box yields a number, and the started row gets 1 instead. Huber
    // has not started and keeps his text.
    EXPECT_EQ(table.getCell(ProtocolTable::kColNumber, 1), "1");
    EXPECT_EQ(table.getCell(ProtocolTable::kColNumber, 2), "Huber");
}

TEST_F(StartNumbers, ResetDropsTheListButNotTheStyle) {
    startList({"1", "2"}, 1, 1);
    race.endRace();
    // The answer has to be queued before reset() asks its question.
    question.answers.push_back(YesNoQuestion::kYes);
    race.reset();
    EXPECT_TRUE(box.items.empty());
    // Unlike loading an empty list, which sets the style to Simple, a reset clears only the
    // entries.
    EXPECT_EQ(box.style, ComboBoxStyle::DropDown);
}

TEST_F(StartNumbers, HundredThousandEntries) {
    Entries list;
    for (int i = 1; i <= 100'000; ++i)
        list.push_back(std::to_string(i));
    entry.loadStartList(list);
    ASSERT_EQ(table.rowCount(), 100'001);
    EXPECT_EQ(table.rowTexts(100'000)[1], "100000");
    EXPECT_EQ(table.rowTexts(100'000)[0], "-");
    EXPECT_EQ(box.items.size(), 100'000u);
}

TEST_F(StartNumbers, LoadFromFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.path() + "/start.txt";
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("21\r\n22\r\n");
    // Closing writes the buffered lines to disk before the list is read back.
    f.close();
    std::vector<JournalEntry> journal;
    QObject::connect(&entry, &StartNumberEntry::journalEntry,
                     [&](const JournalEntry& e) { journal.push_back(e); });
    entry.loadStartListFile(name);
    EXPECT_EQ(column(table, ProtocolTable::kColNumber), (Entries{"21", "22"}));
    EXPECT_EQ(box.text(), "21");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].event, JournalEvent::StartListLoaded);
    EXPECT_EQ(journal[0].tick, ticks.now());
    // The note counts two numbers: the line break after 22 does not add an empty third entry.
    EXPECT_EQ(journal[0].note, name.toStdString() + " (2 Startnummern)");
}

TEST_F(StartNumbers, FileThatCannotBeReadChangesNothing) {
    entry.loadStartList({"1", "2"});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int journalled = 0;
    QObject::connect(&entry, &StartNumberEntry::journalEntry, [&] { ++journalled; });
    // The directory exists but the file does not. The failure comes before the box or the table is
    // touched, unlike the empty list, which clears the box before it raises its error.
    EXPECT_THROW(entry.loadStartListFile(dir.path() + "/missing.txt"), RaceTimerError);
    EXPECT_EQ(journalled, 0) << "no list was loaded";
    EXPECT_EQ(box.items, (Entries{"1", "2"}));
    EXPECT_EQ(box.style, ComboBoxStyle::DropDown);
    EXPECT_EQ(column(table, ProtocolTable::kColNumber), (Entries{"1", "2"}));
}
