#include "journal/RaceJournal.h"

#include "base/WallClock.h"
#include "journal/DurableAppend.h"

#include <QDir>

#include <chrono>

RaceJournal::RaceJournal(QString folder, const WallClock& clock, Appender appender)
    : folder_(std::move(folder)), clock_(clock),
      appender_(appender ? std::move(appender)
                         : Appender([](const QString& fileName, std::string_view header,
                                       std::string_view line) {
                               return appendDurably(fileName, header, line);
                           })),
      worker_([this] { run(); }) {}

RaceJournal::~RaceJournal() {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

QString RaceJournal::folderIn(const QString& programDataFolder) {
    return programDataFolder + QStringLiteral("/journal");
}

QString RaceJournal::fileNameFor(const QDate& day) const {
    return folder_ + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".csv");
}

void RaceJournal::setWriteListener(WriteListener listener) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The worker calls the listener outside the lock, only while it writes.
    idle_.wait(lock, [this] { return !writing_; });
    listener_ = std::move(listener);
}

void RaceJournal::record(JournalEntry entry) {
    entry.wallClock = clock_.now();
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        queue_.push_back(std::move(entry));
    }
    wake_.notify_one();
}

void RaceJournal::waitUntilWritten() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return drained(); });
}

bool RaceJournal::waitUntilWritten(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, bound, [this] { return drained(); });
}

bool RaceJournal::drained() const {
    return (queue_.empty() || failing_) && !writing_;
}

std::size_t RaceJournal::waiting() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return queue_.size();
}

bool RaceJournal::failing() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return failing_;
}

bool RaceJournal::write(const JournalEntry& entry) {
    // The entry's own day names the file: a race past midnight goes on in the next day's file.
    return QDir().mkpath(folder_) &&
           appender_(fileNameFor(entry.wallClock.date()), journalHeader(), journalLine(entry));
}

void RaceJournal::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (failing_ && !stopping_) {
            // Tried again after a pause, or at once when a new entry comes.
            const std::size_t before = queue_.size();
            wake_.wait_for(lock, std::chrono::seconds(1),
                           [this, before] { return stopping_ || queue_.size() != before; });
        } else {
            wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        }
        if (queue_.empty()) {
            if (stopping_)
                return;
            continue;
        }
        // Copied, not taken: the entry leaves the line only once it is on the disk.
        const JournalEntry entry = queue_.front();
        writing_ = true;
        lock.unlock();
        const bool written = write(entry);
        lock.lock();
        const bool changed = written == failing_;
        if (changed && listener_) {
            lock.unlock();
            listener_(written);
            lock.lock();
        }
        failing_ = !written;
        if (written)
            queue_.pop_front();
        writing_ = false;
        idle_.notify_all();
        // At the end every waiting entry gets one try; the first that fails ends the worker.
        if (stopping_ && (failing_ || queue_.empty()))
            return;
    }
}
