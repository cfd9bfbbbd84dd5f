#include "journal/RaceJournal.h"

#include "base/WallClock.h"
#include "base/files/InPlaceWrite.h"
#include "journal/DurableAppend.h"

#include <utility>

RaceJournal::RaceJournal(QString folder, const WallClock& clock, Appender appender)
    : folder_(std::move(folder)), clock_(clock),
      appender_(appender ? std::move(appender)
                         : Appender([](const QString& fileName, std::string_view header,
                                       std::string_view line) {
                               // The lambda is needed because a std::function cannot supply the
                               // default for the fourth parameter of appendDurably.
                               return appendDurably(fileName, header, line);
                           })) {}

RaceJournal::~RaceJournal() = default;

QString RaceJournal::folderIn(const QString& programDataFolder) {
    return programDataFolder + QStringLiteral("/journal");
}

QString RaceJournal::fileNameFor(const QDate& day) const {
    return folder_ + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".csv");
}

void RaceJournal::setWriteListener(WriteListener listener) {
    worker_.setWriteListener(std::move(listener));
}

void RaceJournal::record(JournalEntry entry) {
    // Stamped before queueing, so a late or repeated write keeps the original time and goes to the
    // same day's file.
    entry.wallClock = clock_.now();
    worker_.put([this, entry = std::move(entry)] { return write(entry); });
}

void RaceJournal::waitUntilWritten() {
    worker_.waitUntilWritten();
}

bool RaceJournal::waitUntilWritten(std::chrono::milliseconds bound) {
    return worker_.waitUntilWritten(bound);
}

std::size_t RaceJournal::waiting() const {
    return worker_.waiting();
}

bool RaceJournal::failing() const {
    return worker_.failing();
}

bool RaceJournal::stop(std::chrono::milliseconds bound) {
    return worker_.stop(bound);
}

void RaceJournal::requestStop() {
    worker_.requestStop();
}

bool RaceJournal::write(const JournalEntry& entry) const {
    const AppendResult result = append(entry);
    if (result == AppendResult::Written)
        return true;
    lastFailure_.store(result);
    return false;
}

AppendResult RaceJournal::append(const JournalEntry& entry) const {
    // A link in its place, one pointing nowhere too, is neither followed nor made a folder
    // where it points; the append checks the folder again as it opens it.
    if (isSymbolicLink(folder_))
        return AppendResult::SymbolicLink;
    if (!makeOwnerOnlyFolder(folder_))
        return AppendResult::Failed;
    // The entry's own day names the file: a race past midnight goes on in the next day's file.
    return appender_(fileNameFor(entry.wallClock.date()), journalHeader(), journalLine(entry));
}
