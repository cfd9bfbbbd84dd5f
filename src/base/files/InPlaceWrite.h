#pragma once

#include <QString>

#include <string_view>

// The operating system's part of writeFileAtomically, one source file per system
// (platform/<os>/InPlaceWrite_<os>.cpp). The model links it (racetimer_system_files): every file
// write needs it, and the tests exercise it on real files.

// Flushes an open file, or an open folder, to the disk; false (errno set) when the disk did not
// take it. The handle is the system's file descriptor.
using FileSync = bool (*)(int handle);

// Puts sync in place of the flush that every file write uses and returns the one it replaces:
// the tests use it to make a flush fail as a failing disk would. null brings back the system's.
FileSync replaceFileSync(FileSync sync);

// Flushes an open file with the flush now in place.
bool syncFile(int handle);

// Flushes the folder that holds fileName, so that a name just made or renamed there is on the
// disk as well.
bool syncFolderOf(const QString& fileName);

// Whether the folder of fileName refuses new files for lack of permission, so that no
// temporary file can be put beside the target. Other causes (folder missing, disk full) are no
// reason to write in place.
bool folderRefusesNewFiles(const QString& fileName);

// Overwrites an existing regular file in place, flushed to disk and its length checked. A
// symbolic link is not followed: writing fails on it.
bool writeInPlace(const QString& fileName, std::string_view bytes);

// Makes folder and every folder above it that is missing, each for its owner only (0700,
// whatever the mask of new files). Folders that are there keep their mode. True when folder is
// there as a folder (or a link to one) afterwards.
bool makeOwnerOnlyFolder(const QString& folder);

// Gives an open file the mode 0600: for its owner only. False when the file system refused.
bool restrictToOwner(int handle);

// Whether fileName is a symbolic link, one that points nowhere included.
bool isSymbolicLink(const QString& fileName);

// Renames from to to, which must not exist in any form: an existing file, folder or symbolic
// link (one pointing nowhere too) is never replaced, never written through and nothing is
// copied. False when the rename did not happen; from is then as it was.
bool renameWithoutReplacing(const QString& from, const QString& to);
