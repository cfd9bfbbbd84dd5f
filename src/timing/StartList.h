#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// The entries of a start-list file (Windows-1252), one per line, as UTF-8 texts. A line ends at
// CR LF, CR or LF; an empty line is an empty entry; a line end at the very end adds none; NUL
// ends the text.
std::vector<std::string> parseStartList(std::string_view bytes);

// Reads and parses a start-list file. Raises 'Cannot open file "<name>". <reason>' when the file
// cannot be opened or read, is no regular file or is larger than kWholeFileLimit.
std::vector<std::string> readStartListFile(const QString& fileName);
