#pragma once

#include <QString>

#include <string_view>

// The operating system's part of writeFileAtomically's fallback, one source file per system
// (platform/<os>/InPlaceWrite_<os>.cpp). It is compiled into the model: every file write needs
// it, and the tests exercise it on real files.

// Whether the folder of fileName refuses new files for lack of permission, so that no
// temporary file can be put beside the target. Other causes (folder missing, disk full) are no
// reason to write in place.
bool folderRefusesNewFiles(const QString& fileName);

// Overwrites an existing regular file in place, flushed to disk and its length checked.
bool writeInPlace(const QString& fileName, std::string_view bytes);
