#pragma once

#include "timing/Participants.h"

#include <QString>

#include <string_view>

// The participant list a club's spreadsheet saves as CSV. Its first line that is not blank
// names the columns, recognised by name in any order, case and surrounding blanks ignored:
//
//   "Nr." / "Nr" / "Startnummer" / "Bib"        the start number (needed)
//   "Name", or "Vorname" and "Nachname"         the name ("Vorname Nachname" when split)
//   "Verein" / "Club" / "Team"                  the club
//   "Klasse" / "Kategorie" / "Category"         the category
//   "Startzeit" / "Start"                       the planned start, kept as text
//
// Other columns are ignored. The separator is ';', ',' or a tab, whichever the header line
// holds most often outside quotes (';' when it holds none). Fields are quoted as a spreadsheet
// quotes them: a doubled quote inside stands for one, and separators and line breaks inside
// quotes belong to the field; a line break inside a field becomes a blank, so that no text of a
// rider holds one. Unquoted fields are trimmed of blanks, the number always. A line whose
// fields are all empty is skipped. Line ends are CR LF, CR or LF. The bytes are UTF-8 (with or
// without a byte-order mark) when they are valid UTF-8, else Windows-1252.
//
// A start number is the text as it stands after trimming, with what Windows-1252 cannot hold
// as '?', as the protocol's files hold it; the protocol's rows get exactly this text.
//
// Bad input raises RaceTimerError and gives no list. Its text names the physical line of the
// file (1-based) and the reason, in the form "Zeile 7: die Startnummer 12 steht schon in
// Zeile 3", or only the reason where no line is to blame ("die Datei ist leer"); see
// readParticipantFile for the file's name in front.
ParticipantList parseParticipantList(std::string_view bytes);

// Reads and parses a participant list file. The error texts begin with
// 'Teilnehmerliste "<file>"' followed by ", Zeile <n>: <reason>" or ": <reason>"; a file that
// cannot be read, is no regular file or is larger than kWholeFileLimit gives
// 'Die Teilnehmerliste "<file>" lässt sich nicht lesen. <reason>'.
ParticipantList readParticipantFile(const QString& fileName);

// Whether the start-list button's file is a participant list: its name ends in ".csv", case
// ignored. Any other file is a plain start list.
bool isParticipantFileName(const QString& fileName);
