#pragma once

#include <QString>

#include <string_view>

// Every file this program writes goes through here: the bytes go to a temporary file in the
// target's folder, which replaces the target only once it is complete and flushed. On any
// failure (folder missing or read-only, target is a folder, disk full) the function returns
// false, the previous file stays as it was and no temporary file is left behind.
bool WriteFileAtomically(const QString& fileName, std::string_view bytes);
