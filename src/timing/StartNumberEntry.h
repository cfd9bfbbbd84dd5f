#pragma once

#include "journal/JournalEntry.h"
#include "timing/Participants.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class ProtocolTable;
class RaceControl;
class StartNumberBox;

// Starting and stopping by typed start number, the red/black hint whether the number is in the
// protocol, and loading a start list into the box and the protocol.
class StartNumberEntry : public QObject {
    Q_OBJECT
public:
    StartNumberEntry(ProtocolTable& table, RaceControl& race, StartNumberBox& box,
                     QObject* parent = nullptr);

    // Enter went down in the box: starts the next competitor, or stops the one whose number is
    // typed. With "Zieleinlauf: Nummern zuordnen" and open finish times waiting, the number of a
    // running competitor takes the oldest open time instead.
    void enterPressed();
    // A key went up in the box: black when the text is a number in the protocol, red otherwise.
    void keyReleased();

    // The file chosen in the start-list button's open dialog: a participant list when its name
    // ends in ".csv" (case ignored), else a plain start list. A file that cannot be read, or a
    // participant list with a fault, changes nothing.
    void loadStartListFile(const QString& fileName);
    // The participant list of this file (readParticipantFile), journaled with its size.
    void loadParticipantFile(const QString& fileName);
    // Makes the entries the box's list and fills the protocol's rows with "-" and the entries.
    // No entry: the list empties, and the table refuses to lose its data rows with
    // "Rowsize too small", keeping the rows it has.
    void loadStartList(const std::vector<std::string>& entries);
    // A participant list: its numbers fill the box and the protocol as a start list's entries
    // do, and race control keeps its riders (names, clubs, categories) beside the protocol.
    void loadParticipants(ParticipantList participants);

signals:
    // For the race journal: a start list or a participant list loaded from its file.
    void journalEntry(const JournalEntry& entry);

private:
    void fillFromEntries(const std::vector<std::string>& entries, ParticipantList participants);
    std::string typedNumber() const;
    // The typed number given the oldest open finish time; false when Enter means what it did.
    bool assignTypedNumber();

    ProtocolTable& table_;
    RaceControl& race_;
    StartNumberBox& box_;
};
