#include "timing/StartNumberEntry.h"

#include "base/Color.h"
#include "base/FileEncoding.h"
#include "timing/ParticipantFile.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartList.h"
#include "timing/StartNumberBox.h"
#include "timing/TickCounter.h"

StartNumberEntry::StartNumberEntry(ProtocolTable& table, RaceControl& race, StartNumberBox& box,
                                   QObject* parent)
    : QObject(parent), table_(table), race_(race), box_(box) {}

std::string StartNumberEntry::typedNumber() const {
    // The protocol's numbers have come through its Windows-1252 files, where a letter that
    // encoding lacks is '?'; a typed one is looked up as those files would hold it.
    return fittedToFileEncoding(box_.text());
}

void StartNumberEntry::enterPressed() {
    if (assignTypedNumber())
        return;
    if (race_.enabled(RaceButton::Start)) {
        race_.start();
    } else if (race_.enabled(RaceButton::Stop)) {
        const int r = table_.findRow(ProtocolTable::kColNumber, typedNumber());
        if (r > 0)
            table_.selectRow(r);
        // Selecting a competitor who is not running has just disabled STOP.
        race_.stop();
    }
}

void StartNumberEntry::keyReleased() {
    const std::string t = typedNumber();
    const bool known = !t.empty() && table_.findRow(ProtocolTable::kColNumber, t) > 0;
    box_.setTextColor(known ? Colors::Black : Colors::Red);
}

void StartNumberEntry::loadStartListFile(const QString& fileName) {
    if (isParticipantFileName(fileName)) {
        loadParticipantFile(fileName);
        return;
    }
    const std::vector<std::string> entries = readStartListFile(fileName);
    loadStartList(entries);
    JournalEntry entry = JournalEntry::of(JournalEvent::StartListLoaded, race_.ticks().now());
    entry.note =
        fileName.toUtf8().toStdString() + " (" + std::to_string(entries.size()) + " Startnummern)";
    emit journalEntry(entry);
}

void StartNumberEntry::loadParticipantFile(const QString& fileName) {
    ParticipantList participants = readParticipantFile(fileName);
    JournalEntry entry = JournalEntry::of(JournalEvent::ParticipantListLoaded, race_.ticks().now());
    const std::size_t classes = participants.categories().size();
    entry.note = fileName.toUtf8().toStdString() + " (" + std::to_string(participants.size()) +
                 " Teilnehmer, " + std::to_string(classes) +
                 (classes == 1 ? " Klasse)" : " Klassen)");
    loadParticipants(std::move(participants));
    emit journalEntry(entry);
}

void StartNumberEntry::loadStartList(const std::vector<std::string>& entries) {
    fillFromEntries(entries, {});
}

void StartNumberEntry::loadParticipants(ParticipantList participants) {
    std::vector<std::string> numbers;
    numbers.reserve(participants.size());
    for (const Participant& rider : participants.riders())
        numbers.push_back(rider.number);
    fillFromEntries(numbers, std::move(participants));
}

void StartNumberEntry::fillFromEntries(const std::vector<std::string>& entries,
                                       ParticipantList participants) {
    box_.setItems(entries);
    const int n = static_cast<int>(entries.size());
    box_.setStyle(n > 0 ? ComboBoxStyle::DropDown : ComboBoxStyle::Simple);
    table_.setRowCount(n + 1);
    for (int i = 1; i <= n; ++i) {
        table_.setCell(ProtocolTable::kColPlace, i, "-");
        table_.setCell(ProtocolTable::kColNumber, i, entries[static_cast<std::size_t>(i - 1)]);
    }
    // After the rows: the plan's waiting competitors are found in them.
    race_.setStartList(entries, std::move(participants));
    box_.selectItem(0);
}

bool StartNumberEntry::assignTypedNumber() {
    // "Zieleinlauf: Nummern zuordnen": the operator at the finish types the numbers in the order
    // they crossed; each goes with the oldest open time. A number of nobody running does what
    // Enter did before.
    const std::optional<std::int32_t> oldest = race_.openFinishTimes().oldest();
    if (!race_.finishAssign() || !oldest)
        return false;
    const std::string number = typedNumber();
    if (race_.runningRowOf(number) == 0)
        return false;
    if (race_.assignOpenFinish(*oldest, number) != RaceControl::AssignResult::Assigned)
        return false;
    box_.setText("");
    return true;
}
