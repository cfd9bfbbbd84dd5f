// Loading a start list of 100,000 lines into the protocol of a freshly started program: reading
// the file, filling the start-number box's list and the table's rows. And a participant list of
// 5,000 riders (name, club, category, planned start; some fields quoted) through the start-list
// button's load: read, parsed, its numbers into the box and the table, its riders into race
// control; the goal is well under a second.
#include "base/files/AtomicFileWriter.h"
#include "support/RaceRig.h"
#include "timing/ProtocolTable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
void BM_LoadStartListFile(benchmark::State& state) {
    const auto lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("startliste.txt"));
    {
        std::string bytes;
        for (int i = 1; i <= lines; ++i)
            bytes += std::to_string(i) + "\r\n";
        if (!writeFileAtomically(name, bytes)) {
            state.SkipWithError("cannot write the start list");
            return;
        }
    }

    RaceRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.table.setRowCount(ProtocolTable::kMinRows);
        rig.box.items.clear();
        state.ResumeTiming();
        rig.entry.loadStartListFile(name);
    }
    if (rig.table.rowCount() != lines + 1)
        state.SkipWithError("the list did not fill the table");
    state.SetLabel(std::to_string(lines) + " lines");
}
} // namespace

BENCHMARK(BM_LoadStartListFile)->Arg(100000)->Unit(benchmark::kMillisecond);

namespace {
void BM_LoadParticipantFile(benchmark::State& state) {
    const auto riders = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("teilnehmer.csv"));
    {
        std::string bytes = "\xEF\xBB\xBFNr.;Vorname;Nachname;Verein;Klasse;Startzeit\r\n";
        const char* const categories[] = {"Damen", "Herren", "Jugend",
                                          "Senioren \xC3\x9C"
                                          "60"};
        for (int i = 1; i <= riders; ++i) {
            const int s = 28800 + 10 * i; // from 08:00:00, 10 s apart: all within the day
            bytes += std::to_string(i) + ";Anna-" + std::to_string(i) + ";M\xC3\xBCller;";
            bytes += i % 3 == 0 ? "\"RSV Tal; e.V.\""
                                : "TSV \xC5\x81\xC3\xB3"
                                  "d\xC5\xBA";
            bytes += std::string(";") + categories[i % 4] + ";" + std::to_string(s / 3600) + ":" +
                     std::to_string(s / 60 % 60 / 10) + std::to_string(s / 60 % 10) + ":" +
                     std::to_string(s % 60 / 10) + std::to_string(s % 10) + "\r\n";
        }
        if (!writeFileAtomically(name, bytes)) {
            state.SkipWithError("cannot write the participant list");
            return;
        }
    }

    RaceRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.race.setParticipants({});
        rig.table.setRowCount(ProtocolTable::kMinRows);
        rig.box.items.clear();
        state.ResumeTiming();
        rig.entry.loadStartListFile(name);
    }
    if (rig.table.rowCount() != riders + 1 ||
        rig.race.participants().size() != static_cast<std::size_t>(riders))
        state.SkipWithError("the list did not fill the table and race control");
    state.SetLabel(std::to_string(riders) + " riders");
}
} // namespace

BENCHMARK(BM_LoadParticipantFile)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });
