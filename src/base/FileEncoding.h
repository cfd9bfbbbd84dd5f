#pragma once

#include <string>
#include <string_view>

// Texts inside the program are UTF-8. The files it shares with older programs (the protocol text
// file, the CSV file, the HTML report, the start list, the settings file) are Windows-1252:
// texts cross into that encoding only where those files are read or written.
std::string fromFileEncoding(std::string_view bytes);
// A character that Windows-1252 cannot hold becomes '?', one for each UTF-16 unit it takes, as
// the files have always had it from Qt's texts.
std::string toFileEncoding(std::string_view text);
// The text as a file gives it back: what Windows-1252 cannot hold reads as '?'.
std::string fittedToFileEncoding(std::string_view text);

// Compares character by character in the order of the characters' Windows-1252 bytes, the order
// the protocol has always been sorted in; a character the files cannot hold comes after all of
// them, by its code. Negative when a comes first, 0 when equal, positive otherwise.
int compareInFileOrder(std::string_view a, std::string_view b);
