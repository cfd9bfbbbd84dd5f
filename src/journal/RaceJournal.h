#pragma once

#include "base/BackgroundWriter.h"
#include "journal/DurableAppend.h"
#include "journal/JournalEntry.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

class WallClock;

// The race journal: one CSV file per day, "<folder>/yyyy-mm-dd.csv", appended entry by entry.
// record() stamps the wall-clock time and hands the entry to a worker thread; the user-interface
// thread never waits for the disk. The worker writes the entries in the order they came, each on
// the disk before the next: a crash loses at most what had not been written yet and never
// leaves a line half written. An entry that cannot be written stays first in line and is tried
// again, once a second and whenever a new entry comes, so the file stays complete and in order
// when the disk comes back.
//
// The journal's files and its folder are for the user alone (0600 and 0700 when they are made).
// Neither the folder nor a file is ever a symbolic link or something other than a regular file:
// such a name is refused as a failed write, never written through and never waited on.
class RaceJournal {
public:
    // Appends one entry's bytes, with the header when the file is still empty.
    using Appender = std::function<AppendResult(const QString& fileName, std::string_view header,
                                                std::string_view line)>;
    // Called on the worker thread whenever writing starts failing or works again.
    using WriteListener = BackgroundWriter::WriteListener;

    // How long the program's end waits for the worker's end.
    static constexpr std::chrono::seconds kShutdownWait{2};

    // appender defaults to appendDurably.
    RaceJournal(QString folder, const WallClock& clock, Appender appender = {});
    // Writes what still waits (one try each), then ends the worker, however long it takes
    // unless stop() saw it end.
    ~RaceJournal();
    RaceJournal(const RaceJournal&) = delete;
    RaceJournal& operator=(const RaceJournal&) = delete;

    // The journal's folder in the program's data folder.
    static QString folderIn(const QString& programDataFolder);
    QString fileNameFor(const QDate& day) const;
    const QString& folder() const { return folder_; }

    // Before the first entry.
    void setWriteListener(WriteListener listener);
    void record(JournalEntry entry);
    // Blocks until every entry handed over is written, or writing fails.
    void waitUntilWritten();
    // The same, for at most bound (a disk that hangs must not hold the program's end for
    // good); false when it ran out.
    bool waitUntilWritten(std::chrono::milliseconds bound);
    // Entries handed over and not on the disk yet.
    std::size_t waiting() const;
    bool failing() const;
    // Why the last write that failed failed (Failed before any).
    AppendResult lastFailure() const { return lastFailure_.load(); }
    // The program's end: what still waits gets one try, and the worker ends, within bound. False
    // when it is still in a write (a disk that hangs): then the journal must stay as it is until
    // the process ends.
    bool stop(std::chrono::milliseconds bound);
    // Begins that end without waiting: stop() then waits only for what is left of it.
    void requestStop();

private:
    bool write(const JournalEntry& entry) const;
    AppendResult append(const JournalEntry& entry) const;

    QString folder_;
    const WallClock& clock_;
    Appender appender_;
    mutable std::atomic<AppendResult> lastFailure_{AppendResult::Failed};
    // Last: its thread uses the members above until it has ended.
    BackgroundWriter worker_{BackgroundWriter::Policy::EveryWrite};
};
