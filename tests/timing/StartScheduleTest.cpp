#include "timing/StartSchedule.h"
#include "support/BarrierRig.h"
#include "support/FakeWallClock.h"
#include "timing/TickAlarm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {
constexpr std::uint32_t kCts = ModemStatus::kCtsOn;
constexpr std::uint32_t kDsr = ModemStatus::kDsrOn;

// An alarm that only remembers where race control asked to be woken.
struct FakeTickAlarm : TickAlarm {
    void setHandler(std::function<void()> due) override { handler = std::move(due); }
    void wakeAt(std::optional<std::int32_t> tick) override { at = tick; }
    std::function<void()> handler;
    std::optional<std::int32_t> at;
};

// Five riders 1..5 in start order, the first at 10:00:00, 30 s apart; the wall clock reads
// 09:59:00 at tick 100000 when the schedule is armed, so rider i is planned at tick
// 160000 + 30000 * (i - 1). A start gate on CTS, the finish on DSR, both armed.
struct ScheduleRig {
    explicit ScheduleRig(StartMode mode) {
        b.ticks.set(100000);
        b.change([](BarrierSettings& s) {
            s.port = 5;
            s.startLine = ModemLine::Cts;
        });
        b.barrier.portOpened();
        QObject::connect(&race, &RaceControl::journalEntry, &b.shown.context,
                         [this](const JournalEntry& e) { journal.push_back(e); });
        race.setAlarm(&alarm);
        race.setWallClock(&wall);
        race.setScheduleSettings({36000, 30, mode, 5, 5});
        b.rig.entry.loadStartList({"1", "2", "3", "4", "5"});
    }
    static std::int32_t planned(int rider) { return 160000 + 30000 * (rider - 1); }
    // The alarm comes at tick (the UI thread's call once the counter is there).
    void alarmAt(std::int32_t tick) {
        b.ticks.set(tick);
        alarm.handler();
    }
    EdgeFate beam(ModemLine line, std::int32_t tick) {
        b.ticks.set(tick);
        const std::uint32_t on = line == ModemLine::Cts ? kCts : kDsr;
        b.barrier.onEdge(LineEdge{tick, on, line});
        const EdgeFate fate = *b.journal.back().fate;
        b.barrier.onEdge(LineEdge{tick + 20, 0, line});
        return fate;
    }
    int rowOf(const std::string& number) const {
        return b.table.findRow(ProtocolTable::kColNumber, number);
    }
    std::string cell(int col, const std::string& number) const {
        return b.table.getCell(col, rowOf(number));
    }
    std::vector<JournalEntry> entries(JournalEvent event) const {
        std::vector<JournalEntry> out;
        std::copy_if(journal.begin(), journal.end(), std::back_inserter(out),
                     [event](const JournalEntry& e) { return e.event == event; });
        return out;
    }

    BarrierRig b;
    RaceControl& race = b.race;
    FakeWallClock wall{QDateTime(QDate(2027, 1, 5), QTime(9, 59, 0))};
    FakeTickAlarm alarm;
    std::vector<JournalEntry> journal;
};
} // namespace

TEST(TimeOfDay, ReadsTheListsFormsAndRefusesTheRest) {
    const std::vector<std::pair<const char*, std::optional<std::int32_t>>> cases{
        {"10:15:30", 36930000},
        {" 9:05:00 ", 32700000},
        {"10:15:30,5", 36930500},
        {"10:15:30.5", 36930500},
        {"00:00:00", 0},
        {"23:59:59,9", 86399900},
        {"24:00:00", std::nullopt},
        {"10:60:00", std::nullopt},
        {"10:15", std::nullopt},
        {"10:15:30,", std::nullopt},
        {"10:15:30,55", std::nullopt},
        {"", std::nullopt},
        {"x10:15:30", std::nullopt},
        {"10:5:30", std::nullopt},
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(parseTimeOfDay(text), ms) << text;
    EXPECT_EQ(formatTimeOfDay(36930000), "10:15:30");
    EXPECT_EQ(formatTimeOfDay(36930500), "10:15:30,5");
}

TEST(ScheduleClock, KeepsItsTicksWhenTheWallClockMovesAndCrossesMidnight) {
    const ScheduleClock clock{QDate(2027, 1, 5),
                              QDateTime(QDate(2027, 1, 5), QTime(23, 50, 0)).toMSecsSinceEpoch(),
                              5000};
    EXPECT_EQ(clock.tickOf(23 * 3600000 + 51 * 60000), 5000 + 60000);
    EXPECT_EQ(clock.tickOf(10 * 60000), 5000 + 20 * 60000) << "00:10 is the next morning";
    EXPECT_EQ(clock.timeOfDayAt(5000 + 60000), 23 * 3600000 + 51 * 60000);
}

TEST(StartSchedule, ParticipantsOwnTimesWinAndTheRestFollowTheirPlaceInStartOrder) {
    ParticipantList riders(
        {{"7", "A", "", "", "10:00:10"}, {"8", "B", "", "", ""}, {"9", "C", "", "", "09:59:30"}});
    const ScheduleClock clock{QDate(2027, 1, 5),
                              QDateTime(QDate(2027, 1, 5), QTime(9, 0)).toMSecsSinceEpoch(), 0};
    const std::vector<PlannedStart> planned =
        planStarts({"7", "8", "9", "10"}, riders, {36000, 30, StartMode::Planned, 5, 5}, clock);
    std::vector<std::string> order;
    for (const PlannedStart& p : planned)
        order.push_back(p.number + "@" + formatTimeOfDay(p.timeOfDayMs));
    EXPECT_EQ(order,
              (std::vector<std::string>{"9@09:59:30", "7@10:00:10", "8@10:00:30", "10@10:01:30"}));
    EXPECT_EQ(planned.front().tick, 3570000);
    EXPECT_TRUE(planStarts({"1"}, {}, {}, clock).empty()) << "no first start, no own time";
}

TEST(StartScheduleRace, ByPlanTheProgramStartsEachRiderAtHisPlannedTickAndTheGateMarksEarlyOnes) {
    ScheduleRig r(StartMode::Planned);
    ASSERT_EQ(r.race.plannedStarts().size(), 5u);
    EXPECT_EQ(r.alarm.at, ScheduleRig::planned(1));
    // The system clock is set an hour on: the planned ticks stay.
    r.wall.set(QDateTime(QDate(2027, 1, 5), QTime(11, 0, 0)));
    r.alarmAt(ScheduleRig::planned(1) + 3); // woken a little late
    EXPECT_EQ(r.cell(ProtocolTable::kColTick, "1"), std::to_string(ScheduleRig::planned(1)));
    EXPECT_EQ(r.alarm.at, ScheduleRig::planned(2));
    // Rider 2 breaks the gate 2 s early; his time still counts from the plan.
    EXPECT_EQ(r.beam(ModemLine::Cts, ScheduleRig::planned(2) - 2000), EdgeFate::EarlyStart);
    ASSERT_NE(r.race.departureOf("2"), nullptr);
    EXPECT_EQ(r.race.departureOf("2")->offsetMs, -2000);
    EXPECT_TRUE(r.race.departureOf("2")->early());
    EXPECT_EQ(r.entries(JournalEvent::Departure).back().note.rfind("Frühstart", 0), 0u);
    // The program is busy and wakes long after rider 3's plan too: both start on their ticks.
    r.alarmAt(ScheduleRig::planned(3) + 500);
    EXPECT_EQ(r.cell(ProtocolTable::kColTick, "2"), std::to_string(ScheduleRig::planned(2)));
    EXPECT_EQ(r.cell(ProtocolTable::kColTick, "3"), std::to_string(ScheduleRig::planned(3)));
    // Rider 3 leaves in time (departure within the tolerance).
    EXPECT_EQ(r.beam(ModemLine::Cts, ScheduleRig::planned(3) + 150), EdgeFate::Departure);
    // Rider 1 finishes: finish edge minus planned start.
    EXPECT_EQ(r.beam(ModemLine::Dsr, ScheduleRig::planned(1) + 95430), EdgeFate::Stop);
    EXPECT_EQ(r.cell(ProtocolTable::kColTime, "1"), "1.35,43");
    ASSERT_EQ(r.race.upcomingStarts(3).size(), 2u);
    EXPECT_EQ(r.race.upcomingStarts(3).front().number, "4");
}

TEST(StartScheduleRace,
     ByWindowAnEdgeStartsTheRiderWhoseWindowHoldsItAndANoShowKeepsTheOthersNumbers) {
    ScheduleRig r(StartMode::Window);
    EXPECT_EQ(r.alarm.at, ScheduleRig::planned(1) + 5001) << "the end of the first window";
    EXPECT_EQ(r.beam(ModemLine::Cts, ScheduleRig::planned(1) - 4930), EdgeFate::Start);
    EXPECT_EQ(r.cell(ProtocolTable::kColTick, "1"), std::to_string(ScheduleRig::planned(1) - 4930));
    // Rider 2 does not come; an edge 70 ms after his window is nobody's.
    EXPECT_EQ(r.beam(ModemLine::Cts, ScheduleRig::planned(2) + 5070), EdgeFate::OpenStart);
    ASSERT_EQ(r.race.openStartTimes().size(), 1u);
    r.alarmAt(ScheduleRig::planned(2) + 5001);
    EXPECT_EQ(r.race.missedStarts(), std::vector<std::string>{"2"});
    EXPECT_TRUE(r.cell(ProtocolTable::kColTick, "2").empty()) << "only proposed";
    // Rider 3 keeps his own number.
    EXPECT_EQ(r.beam(ModemLine::Cts, ScheduleRig::planned(3) + 4930), EdgeFate::Start);
    EXPECT_FALSE(r.cell(ProtocolTable::kColTick, "3").empty());
    EXPECT_TRUE(r.cell(ProtocolTable::kColTick, "2").empty());
    r.race.confirmNotStarted("2");
    EXPECT_EQ(r.cell(ProtocolTable::kColTime, "2"), "n. a.");
    EXPECT_TRUE(r.race.missedStarts().empty());
    // The open start time goes to rider 4, who came early, out of his window.
    EXPECT_EQ(r.race.assignOpenStart(r.race.openStartTimes().at(0), "2"),
              RaceControl::StartAssignResult::NotWaiting);
    EXPECT_EQ(r.race.assignOpenStart(r.race.openStartTimes().at(0), "4"),
              RaceControl::StartAssignResult::Assigned);
    EXPECT_EQ(r.cell(ProtocolTable::kColTick, "4"), std::to_string(ScheduleRig::planned(2) + 5070));
    EXPECT_TRUE(r.race.openStartTimes().empty());
}

TEST(StartScheduleRace, FreeModeStartsTheNextInTheListAsEver) {
    ScheduleRig r(StartMode::Free);
    EXPECT_EQ(r.alarm.at, std::nullopt);
    EXPECT_EQ(r.race.plannedStarts().size(), 5u) << "shown, not acted on";
    EXPECT_EQ(r.beam(ModemLine::Cts, 150000), EdgeFate::Start);
    EXPECT_EQ(r.cell(ProtocolTable::kColTick, "1"), "150000");
}

TEST(StartScheduleRace, NeitherAPlanArmedTooLateNorAWithdrawnStartStartsAnyoneByItself) {
    ScheduleRig r(StartMode::Planned);
    // The operator takes back rider 1's start (he fell at the ramp): no plan starts him again.
    r.alarmAt(ScheduleRig::planned(1));
    ASSERT_FALSE(r.cell(ProtocolTable::kColTick, "1").empty());
    r.race.withdrawStart("1");
    r.alarmAt(ScheduleRig::planned(1) + 10);
    EXPECT_TRUE(r.cell(ProtocolTable::kColTick, "1").empty());
    EXPECT_EQ(r.alarm.at, ScheduleRig::planned(2));

    // Yesterday's first start still in the settings, a list loaded after the first planned starts:
    // nobody starts with a time of hours; the first duty is the first planned start after the
    // arming.
    ScheduleRig late(StartMode::Planned);
    late.b.rig.question.answers.push_back(YesNoQuestion::kYes);
    late.race.reset();
    late.wall.set(QDateTime(QDate(2027, 1, 5), QTime(10, 1, 5)));
    late.b.rig.entry.loadStartList({"1", "2", "3", "4", "5"});
    const std::int32_t armed = late.race.scheduleClock()->tick;
    // Riders 1..3 were planned for 10:00:00 to 10:01:00 and lie before the arming at 10:01:05.
    EXPECT_EQ(late.alarm.at, armed + 25000) << "rider 4 at 10:01:30";
    late.alarmAt(armed + 25000);
    EXPECT_TRUE(late.cell(ProtocolTable::kColTick, "1").empty());
    EXPECT_EQ(late.cell(ProtocolTable::kColTick, "4"), std::to_string(armed + 25000));
}

TEST(StartCountdown, CountsWholeSecondsDownToThePlanAndUpPastIt) {
    // ms to the planned start, the text, how long it stays so.
    const std::vector<std::tuple<std::int32_t, const char*, std::int32_t>> cases{
        {25000, "noch 0:25", 1000},
        {24001, "noch 0:25", 1},
        {24000, "noch 0:24", 1000},
        {1, "noch 0:01", 1},
        {0, "+0:00", 1000},
        {-1, "+0:00", 999},
        {-3000, "+0:03", 1000},
        {-3999, "+0:03", 1},
        {61500, "noch 1:02", 500},
        {3600000, "noch 1:00:00", 1000},
        {3725000, "noch 1:02:05", 1000},
        {-600000, "+10:00", 1000},
    };
    for (const auto& [ms, text, step] : cases) {
        EXPECT_EQ(countdownText(ms), text) << ms;
        EXPECT_EQ(countdownStepMs(ms), step) << ms;
        // The text does change once the step has passed.
        EXPECT_NE(countdownText(ms - step), text) << ms;
    }
}

TEST(StartScheduleRace, TheNextStartAndTheDepartureReadAsTheWindowShowsThem) {
    ScheduleRig r(StartMode::Planned);
    r.race.setParticipants(
        ParticipantList({{"1", "Anna Berg", "", "", ""}, {"2", "", "", "", ""}}));
    ASSERT_EQ(r.race.plannedStarts().size(), 5u);
    auto next = r.race.nextStartAt(ScheduleRig::planned(1) - 25000);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->msToStart, 25000);
    EXPECT_EQ(r.race.nextStartText(next->planned), "Nächster Start: Nr. 1 Anna Berg 10:00:00");
    r.alarmAt(ScheduleRig::planned(1));
    next = r.race.nextStartAt(ScheduleRig::planned(1) + 10);
    ASSERT_TRUE(next);
    EXPECT_EQ(r.race.nextStartText(next->planned), "Nächster Start: Nr. 2 10:00:30")
        << "without a name";
    EXPECT_EQ(next->msToStart, 29990);

    // Rider 2 leaves 2 s early, rider 3 0.15 s late; rider 4 has no departure.
    r.beam(ModemLine::Cts, ScheduleRig::planned(2) - 2000);
    r.alarmAt(ScheduleRig::planned(3));
    r.beam(ModemLine::Cts, ScheduleRig::planned(3) + 150);
    r.beam(ModemLine::Cts, ScheduleRig::planned(4) - 100);
    EXPECT_EQ(r.race.departureText("2"), "Frühstart −2,00 s");
    EXPECT_EQ(r.race.departureText("3"), "Abfahrt +0,15 s");
    EXPECT_EQ(r.race.departureText("4"), "Abfahrt −0,10 s") << "early within the tolerance";
    EXPECT_EQ(r.race.departureText("5"), "");

    // Everybody gone: nobody is next.
    r.alarmAt(ScheduleRig::planned(5));
    EXPECT_FALSE(r.race.nextStartAt(ScheduleRig::planned(5)));
}

TEST(StartScheduleRace, ADismissedMissedWindowIsNotProposedAgain) {
    ScheduleRig r(StartMode::Window);
    r.beam(ModemLine::Cts, ScheduleRig::planned(1));
    r.alarmAt(ScheduleRig::planned(2) + 5001);
    ASSERT_EQ(r.race.missedStarts(), std::vector<std::string>{"2"});
    r.race.dismissMissedStart("2");
    EXPECT_TRUE(r.race.missedStarts().empty());
    EXPECT_EQ(r.alarm.at, ScheduleRig::planned(3) + 5001) << "the next one's window";
    // Woken at once, as a timer on a passed tick is: still nobody proposed.
    r.alarmAt(ScheduleRig::planned(2) + 5002);
    EXPECT_TRUE(r.race.missedStarts().empty());
    ASSERT_TRUE(r.race.nextStartAt(ScheduleRig::planned(2) + 5002));
    EXPECT_EQ(r.race.nextStartAt(ScheduleRig::planned(2) + 5002)->planned.number, "3");
    // He still waits: an open start time goes to him.
    EXPECT_EQ(r.beam(ModemLine::Cts, ScheduleRig::planned(2) + 8000), EdgeFate::OpenStart);
    EXPECT_EQ(r.race.assignOpenStart(r.race.openStartTimes().at(0), "2"),
              RaceControl::StartAssignResult::Assigned);
}

TEST(StartScheduleRace, AListLoadedIsPlannedOnceWithItsOwnTimes) {
    ScheduleRig r(StartMode::Planned);
    r.journal.clear();
    r.b.rig.entry.loadParticipants(ParticipantList({{"21", "A", "", "", "10:05:00"},
                                                    {"22", "B", "", "", ""},
                                                    {"23", "C", "", "", "10:04:00"}}));
    const std::vector<JournalEntry> armed = r.entries(JournalEvent::ScheduleArmed);
    ASSERT_EQ(armed.size(), 1u) << "one plan for one list";
    EXPECT_EQ(armed.front().note.rfind("3 geplante Starts, erster 10:00:30", 0), 0u)
        << armed.front().note;
    EXPECT_EQ(r.race.plannedStartOf("21")->timeOfDayMs, 36300000);
    EXPECT_EQ(r.race.plannedStartOf("22")->timeOfDayMs, 36030000) << "first start + 1 interval";
}

TEST(StartScheduleRace, ADroppedOpenStartIsJournaledAtItsOwnRaceClockAsADroppedFinishIs) {
    ScheduleRig r(StartMode::Window);
    ASSERT_EQ(r.beam(ModemLine::Cts, ScheduleRig::planned(1)), EdgeFate::Start);
    const std::int32_t stray = ScheduleRig::planned(1) + 12000;
    ASSERT_EQ(r.beam(ModemLine::Cts, stray), EdgeFate::OpenStart);
    r.b.ticks.set(stray + 40000); // the operator drops it much later
    ASSERT_TRUE(r.race.discardOpenStart(stray));
    const JournalEntry dropped = r.entries(JournalEvent::OpenStartDiscarded).back();
    EXPECT_EQ(dropped.tick, stray + 40000);
    EXPECT_EQ(dropped.split, r.race.raceClockTextAt(stray));
    EXPECT_EQ(dropped.split, "12,00");
}
