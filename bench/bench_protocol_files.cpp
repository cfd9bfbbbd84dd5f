// The protocol's files on a 10,000-row protocol: saving and loading the text file (through the
// real file system, replaced atomically) and writing the HTML report.
#include "ProtocolFixture.h"
#include "reports/HtmlReport.h"
#include "reports/ProtocolFile.h"
#include "timing/ProtocolTable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// The fixture computes each split as r * 30000 in an int: 10,000 rows reach 300,000,000, but a
// count above 71,582 would overflow.
constexpr int kRows = 10000;

// Created on the first call and shared by the benchmarks, which therefore each use their own file
// name; the folder is deleted when the static is destroyed at exit.
QTemporaryDir& benchDir() {
    static QTemporaryDir dir;
    return dir;
}

void BM_SaveProtocolFile(benchmark::State& state) {
    ProtocolTable table;
    fillRankedProtocol(table, static_cast<int>(state.range(0)));
    const ProtocolFileSettings settings;
    const QString name = benchDir().filePath(QStringLiteral("save.txt"));
    for (auto _ : state) {
        // A true result means failure here, the reverse of loaded() below. The first pass creates
        // the file, later ones replace it.
        if (saveProtocolFile(table, settings, name))
            state.SkipWithError("cannot write the protocol file");
    }
    state.SetLabel(std::to_string(state.range(0)) + " rows");
}

// After a ranking, so the loader also sorts by place.
void BM_LoadProtocolFile(benchmark::State& state) {
    ProtocolTable source;
    fillRankedProtocol(source, static_cast<int>(state.range(0)));
    const QString name = benchDir().filePath(QStringLiteral("load.txt"));
    // The input is written once, untimed; returning on failure keeps the loop from timing a load
    // without its file.
    if (saveProtocolFile(source, ProtocolFileSettings{}, name)) {
        state.SkipWithError("cannot write the protocol file");
        return;
    }
    ProtocolTable table;
    table.setupTable();
    table.setCanSort(true);
    ProtocolFileSettings settings;
    // Table and settings are reused, so later passes start from what the previous load left.
    for (auto _ : state) {
        if (!loadProtocolFile(table, settings, name).loaded())
            state.SkipWithError("the protocol file did not load");
    }
    // Counts the table's own rows, header included, not the finishers asked for.
    state.SetLabel(std::to_string(table.rowCount()) + " rows loaded");
}

void BM_WriteHtmlReport(benchmark::State& state) {
    ProtocolTable table;
    fillRankedProtocol(table, static_cast<int>(state.range(0)));
    const QString name = benchDir().filePath(QStringLiteral("report.html"));
    for (auto _ : state) {
        if (writeHtmlReport(table, "racetimer", name))
            state.SkipWithError("cannot write the report");
    }
    state.SetLabel(std::to_string(state.range(0)) + " rows");
}
} // namespace

BENCHMARK(BM_SaveProtocolFile)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProtocolFile)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteHtmlReport)->Arg(kRows)->Unit(benchmark::kMillisecond);
