#pragma once

#include <QString>

#include <string_view>

// Every file this program writes goes through here: the bytes go to a temporary file in the
// target's folder, which replaces the target only once it is complete and flushed. On any
// failure (folder missing, target is a folder, disk full) the function returns false, the
// previous file stays as it was and no temporary file is left behind.
//
// A folder where no file may be created but whose target file may be written (a shared folder)
// gets the bytes written into the existing file in place, flushed to disk and its length
// checked; a failure there can leave the file damaged, which is why it is only the fallback.
bool writeFileAtomically(const QString& fileName, std::string_view bytes);
