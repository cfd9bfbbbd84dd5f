// The race journal: what an entry costs the user-interface thread (the hand-over only, while the
// writer thread appends and flushes behind it), and what one flushed append costs the writer
// (the disk's pace, which bounds how far the journal can fall behind in a burst of edges).
#include "base/WallClock.h"
#include "journal/DurableAppend.h"
#include "journal/RaceJournal.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
JournalEntry stopEntry(std::int32_t tick) {
    JournalEntry e = JournalEntry::of(JournalEvent::Stop, tick);
    e.row = 17;
    e.number = "123";
    e.time = "1.02,34";
    e.ms = 62340;
    return e;
}

void BM_JournalRecordOnTheWindowThread(benchmark::State& state) {
    QTemporaryDir dir;
    const SystemWallClock clock;
    RaceJournal journal(dir.path(), clock);
    std::int32_t tick = 0;
    for (auto _ : state)
        journal.record(stopEntry(++tick));
    // Outside the timed loop: the writer catches up before the folder goes.
    journal.waitUntilWritten();
}

void BM_JournalFlushedAppend(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("journal.csv"));
    const std::string header = journalHeader();
    JournalEntry e = stopEntry(0);
    e.wallClock = QDateTime::currentDateTime();
    const std::string line = journalLine(e);
    for (auto _ : state)
        benchmark::DoNotOptimize(appendDurably(file, header, line));
}
} // namespace

BENCHMARK(BM_JournalRecordOnTheWindowThread)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_JournalFlushedAppend)->Unit(benchmark::kMillisecond)->Iterations(200);
