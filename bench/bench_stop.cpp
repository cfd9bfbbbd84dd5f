// STOP on a protocol of n running competitors: time text, ranking sort over all rows, places
// and the selection of the next running competitor.
#include "support/FakeStartNumberBox.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <benchmark/benchmark.h>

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
