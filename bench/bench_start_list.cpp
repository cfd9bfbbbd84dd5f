// Loading a start list of 100,000 lines into the protocol of a freshly started program: reading
// the file, filling the start-number box's list and the table's rows.
#include "support/RaceRig.h"
#include "timing/ProtocolTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {
void BM_LoadStartListFile(benchmark::State& state) {
    const auto lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("startliste.txt"));
    {
        std::string bytes;
        for (int i = 1; i <= lines; ++i)
            bytes += std::to_string(i) + "\r\n";
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size())) {
            state.SkipWithError("cannot write the start list");
            return;
        }
    }

    RaceRig rig;
    rig.table.setupTable();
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
