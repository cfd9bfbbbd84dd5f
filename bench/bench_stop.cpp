// STOP on a protocol of n running competitors: time text, ranking sort over all rows, places
// and the selection of the next running competitor; then STOP with a participant list and the
// places within each category.
#include "support/FakeStartNumberBox.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/CategoryRanking.h"
#include "timing/Participants.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartNumberEntry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {
void BM_StopWithRanking(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    ProtocolTable table;
    FakeTickCounter ticks{1000};
    FakeStartNumberBox box;
    FakeYesNoQuestion question;
    RaceControl race(table, ticks, box, question);
    race.initialize();
    table.setupTable();
    for (int i = 0; i < rows; ++i) {
        ticks.advance(7);
        race.start();
    }
    // Half of the field has finished already, so every STOP sorts a mixed table.
    table.selectRow(1);
    for (int i = 0; i < rows / 2; ++i) {
        ticks.advance(13);
        race.stop();
    }
    for (auto _ : state) {
        if (!race.enabled(RaceButton::Stop)) {
            state.PauseTiming();
            for (int r = 1; r < table.rowCount(); ++r) {
                table.setCell(ProtocolTable::kColTime, r, "");
                table.setCell(ProtocolTable::kColTick, r, r + 1 < table.rowCount() ? "1000" : "");
            }
            table.selectRow(table.rowCount() - 1);
            table.selectRow(1);
            state.ResumeTiming();
        }
        ticks.advance(11);
        race.stop();
    }
    state.SetLabel(std::to_string(rows) + " rows");
}
} // namespace

BENCHMARK(BM_StopWithRanking)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

// STOP in a race of a participant list of 5,000 riders in 8 categories, with the per-category
// places and gaps the live pages and the window work out after it (categoryStandings); the
// same race from a plain start list (no participants) runs beside it in the same loop as the
// baseline. 4,600 riders have started, 2,000 of them have finished; each iteration stops the
// next finisher. Reported per STOP: median, p99 and max of both, and the ratio of the medians.
// The goal is 5 ms for the whole STOP with participants.
namespace {
constexpr int kRiders = 5000;
constexpr int kStarted = 4600;
constexpr int kFinished = 2000;
constexpr double kGoalMs = 5.0;

struct StopRace {
    explicit StopRace(bool withParticipants) {
        race.initialize();
        table.setupTable();
        std::vector<Participant> riders;
        std::vector<std::string> numbers;
        for (int i = 0; i < kRiders; ++i) {
            static const char* const categories[] = {"Damen",        "Herren",       "U17 weiblich",
                                                     "U17 männlich", "Masters 40 w", "Masters 40 m",
                                                     "Masters 50 w", "Masters 50 m"};
            const std::string number = std::to_string(1000 + i);
            numbers.push_back(number);
            riders.push_back({number, "Fahrer Nummer " + number,
                              "Radsportverein " + std::to_string(i % 40), categories[i % 8], ""});
        }
        if (withParticipants)
            entry.loadParticipants(ParticipantList(std::move(riders)));
        else
            entry.loadStartList(numbers);
        for (int i = 0; i < kStarted; ++i) {
            ticks.advance(7);
            race.start();
        }
        table.selectRow(1);
        for (int i = 0; i < kFinished; ++i) {
            ticks.advance(13);
            race.stop();
        }
        for (int r = 0; r < table.rowCount(); ++r)
            kept.push_back(table.rowTexts(r));
        keptRow = table.currentRow();
    }

    // The race as it stood after the set-up, when nobody is left on the course.
    void restore() {
        for (int r = 0; r < table.rowCount(); ++r)
            for (int c = 0; c < ProtocolTable::kColCount; ++c)
                if (table.getCell(c, r) != kept[static_cast<std::size_t>(r)][c])
                    table.setCell(c, r, kept[static_cast<std::size_t>(r)][c]);
        table.selectRow(table.rowCount() - 1);
        table.selectRow(keptRow);
    }

    // One STOP and the standings after it: the whole in ms, and the standings' share.
    struct Timed {
        double ms = 0;
        double standingsMs = 0;
    };
    Timed timedStop() {
        if (!race.enabled(RaceButton::Stop))
            restore();
        ticks.advance(11);
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        race.stopAt(ticks.now());
        const auto stopped = Clock::now();
        const std::vector<CategoryStanding> standings =
            categoryStandings(table, race.participants());
        const auto end = Clock::now();
        benchmark::DoNotOptimize(standings.data());
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        return {ms(end - begin), ms(end - stopped)};
    }

    ProtocolTable table;
    FakeTickCounter ticks{1000};
    FakeStartNumberBox box;
    FakeYesNoQuestion question;
    RaceControl race{table, ticks, box, question};
    StartNumberEntry entry{table, race, box};
    std::vector<ProtocolContent::Row> kept;
    int keptRow = 1;
};

struct Spread {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> ms) {
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99), ms.back()};
}

void BM_StopWithCategories(benchmark::State& state) {
    StopRace named(true);
    StopRace plain(false);
    std::vector<double> namedMs;
    std::vector<double> standingsMs;
    std::vector<double> plainMs;
    for (auto _ : state) {
        const StopRace::Timed t = named.timedStop();
        namedMs.push_back(t.ms);
        standingsMs.push_back(t.standingsMs);
        plainMs.push_back(plain.timedStop().ms);
        state.SetIterationTime(t.ms / 1000.0);
    }
    const Spread n = spreadOf(namedMs);
    const Spread p = spreadOf(plainMs);
    state.counters["median_ms"] = n.median;
    state.counters["p99_ms"] = n.p99;
    state.counters["max_ms"] = n.max;
    state.counters["standings_median_ms"] = spreadOf(standingsMs).median;
    state.counters["plain_median_ms"] = p.median;
    state.counters["plain_p99_ms"] = p.p99;
    state.counters["plain_max_ms"] = p.max;
    state.counters["ratio"] = p.median > 0 ? n.median / p.median : 0;
    state.SetLabel(std::to_string(kRiders) + " riders, 8 categories" +
                   (n.p99 <= kGoalMs ? "" : ", p99 OVER 5 ms"));
}
} // namespace

BENCHMARK(BM_StopWithCategories)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);
