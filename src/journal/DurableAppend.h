#pragma once

#include <QString>

#include <string_view>

// The operating system's part of the race journal, one source file per system
// (platform/<os>/DurableAppend_<os>.cpp). Compiled into the model like the in-place write: the
// journal cannot do without it, and the tests exercise it on real files.

// Appends bytes to fileName, creating it when missing; a file that is still empty gets header
// first, in the same write. True only when everything is on the disk: a short write is cut off
// again, so that a retry never leaves half a line behind.
bool appendDurably(const QString& fileName, std::string_view header, std::string_view bytes);
