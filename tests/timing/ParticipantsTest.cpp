/*
 * Checks that riders with names and categories are found by number, ranked within their category
 * and carried through a race. The first two tests build lists with riders() and query them
 * directly or against a hand-filled ProtocolTable, without running a race. The last one loads
 * lists through the entry object of RaceRig and follows them through start, end and reset,
 * counting the change signal on the way.
 */
#include "timing/Participants.h"
#include "support/RaceRig.h"
#include "timing/CategoryRanking.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/Ranking.h"
#include "timing/StartNumberEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Each row must hold at least three texts, number, name and category, as they are read by index
// without a check; the two other text fields stay empty.
ParticipantList riders(const std::vector<std::vector<std::string>>& rows) {
    std::vector<Participant> list;
    for (const auto& row : rows)
        list.push_back({row[0], row[1], "", row[2], ""});
    return ParticipantList(std::move(list));
}
} // namespace

TEST(ParticipantList, FindsByNumberAndListsCategoriesInTheirFirstOrder) {
    const ParticipantList list = riders({{"7", "Anna Berg", "Damen"},
                                         {"3", "Łukasz Żółć", "Herren"},
                                         {"9", "Eva Ölz", "Damen"},
                                         {"4", "Ohne Klasse", ""}});
    ASSERT_NE(list.find("3"), nullptr);
    EXPECT_EQ(list.find("3")->name, "Łukasz Żółć");
    // Numbers are compared as text, so a leading zero makes a different number.
    EXPECT_EQ(list.find("03"), nullptr);
    EXPECT_EQ(list.find(""), nullptr);
    // Damen occurs twice but is listed once, and the rider without a category adds no empty entry.
    EXPECT_EQ(list.categories(), (std::vector<std::string>{"Damen", "Herren"}));
}

TEST(CategoryRanking, PlacesAndGapsCountWithinEachCategoryWhateverTheRowOrder) {
    ProtocolTable table;
    table.setupTable();
    // number, time: rows deliberately out of ranking order.
    const std::vector<std::vector<std::string>> rows = {
        {"9", "1.02,50"}, {"7", "1.00,00"}, {"3", "59,99"},   {"5", "1.00,00 H"},
        {"6", "aufg."},   {"8", ""},        {"4", "1.01,00"}, {"99", "58,00"}};
    // One row more than there are data rows, because row 0 is the header; entry i goes to table
    // row i + 1.
    table.setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table.setCell(ProtocolTable::kColNumber, static_cast<int>(i) + 1, rows[i][0]);
        table.setCell(ProtocolTable::kColTime, static_cast<int>(i) + 1, rows[i][1]);
    }
    const ParticipantList list = riders({{"7", "A", "Damen"},
                                         {"9", "B", "Damen"},
                                         {"5", "C", "Damen"},
                                         {"6", "D", "Damen"},
                                         {"8", "E", "Damen"},
                                         {"3", "F", "Herren"},
                                         {"4", "G", "Herren"}});
    const std::vector<CategoryStanding> standings = categoryStandings(table, list);
    ASSERT_EQ(standings.size(), rows.size() + 1);
    struct Expected {
        const char* category;
        int place;
        std::optional<std::int32_t> gapMs;
    };
    // Times are compared in milliseconds: 1.02,50 is 62500, which is 2500 behind the 60000 of
    // riders 7 and 5, and 1.01,00 is 1010 behind 59,99. Riders with aufg. or no time get place 0
    // and no gap.
    const Expected expected[] = {
        {"Damen", 3, 2500}, // behind two riders tied on 1.00,00
        {"Damen", 1, 0},
        {"Herren", 1, 0},
        {"Damen", 1, 0}, // a hand time ties with the same time
        {"Damen", 0, std::nullopt},
        {"Damen", 0, std::nullopt},
        {"Herren", 2, 1010},
        {"", 1, 0}, // not in the list: ranked among those without a category
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(rows[i][0]);
        const CategoryStanding& s = standings[i + 1];
        EXPECT_EQ(s.category, expected[i].category);
        EXPECT_EQ(s.place, expected[i].place);
        EXPECT_EQ(s.gapMs, expected[i].gapMs);
    }
}

namespace {
class ParticipantsInTheRace : public ::testing::Test, protected RaceRig {
protected:
    ParticipantsInTheRace() : RaceRig(50000) {}
};
} // namespace

TEST_F(ParticipantsInTheRace, FillTheTableAsAStartListAndLastUntilResetOrAPlainList) {
    int announced = 0;
    QObject::connect(&race, &RaceControl::participantsChanged, [&] { ++announced; });
    entry.loadParticipants(riders({{"101", "Anna Berg", "Damen"}, {"102", "Ben Kurz", "Herren"}}));
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.getCell(ProtocolTable::kColNumber, 1), "101");
    EXPECT_EQ(table.getCell(ProtocolTable::kColNumber, 2), "102");
    EXPECT_EQ(table.getCell(ProtocolTable::kColPlace, 1), "-");
    EXPECT_EQ(box.items, (std::vector<std::string>{"101", "102"}));

    // RESET does nothing on a fresh table, so a race is run to its end first.
    race.start();
    ticks.advance(1000);
    race.endRace();
    EXPECT_EQ(race.participants().size(), 2U) << "END keeps them";
    question.answers.push_back(YesNoQuestion::kYes);
    race.reset();
    EXPECT_TRUE(race.participants().empty());
    EXPECT_EQ(announced, 2);

    entry.loadParticipants(riders({{"5", "X", "Y"}}));
    // The load above announces the third change; dropping its names here is the fourth.
    entry.loadStartList({"5", "6"});
    EXPECT_TRUE(race.participants().empty()) << "a plain start list has no names";
    EXPECT_EQ(announced, 4);
}
