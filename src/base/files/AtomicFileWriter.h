#pragma once

#include <QString>

#include <string_view>

// Every file this program writes goes through here: the bytes go to a temporary file in the
// target's folder, which replaces the target only once it is complete and flushed to the disk;
// then the folder is flushed too. On any failure (folder missing, target is a folder, disk full,
// a flush the disk refused) the function returns false, the previous file stays as it was and no
// temporary file is left behind. Only a failed flush of the folder, after the rename, leaves the
// new file in place and still returns false: it may not survive a power cut.
//
// A folder where no file may be created but whose target file may be written (a shared folder)
// gets the bytes written into the existing file in place, flushed to disk and its length
// checked; a failure there can leave the file damaged, which is why it is only the fallback.
//
// A symbolic link is written where it points: the operator chose its name.
bool writeFileAtomically(const QString& fileName, std::string_view bytes);

// The same for a file that holds what only its user may read (the recovery file): the new file
// is for its owner only (0600), whatever the mask of new files and the mode of the file it
// replaces.
bool writeOwnerOnlyFileAtomically(const QString& fileName, std::string_view bytes);

// The same for the files of fixed name the program puts in the current folder (the report, the
// autosave): someone else may have put a symbolic link under that name there, so a link is
// never written through. False, with nothing written, when fileName is a symbolic link.
bool writeFileAtomicallyRefusingLinks(const QString& fileName, std::string_view bytes);

// Both: a file of fixed name that holds what only its user may read (the report with names).
bool writeOwnerOnlyFileAtomicallyRefusingLinks(const QString& fileName, std::string_view bytes);
