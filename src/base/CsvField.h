#pragma once

#include <string>
#include <string_view>

// One field of a ";"-separated line as a spreadsheet must read it: as the text it is, in its own
// column. A field that begins like a formula (=, +, -, @, tab, CR) gets a leading ', unless it
// is a number or a time ("12", "-3", "1.02,37", "-00:01.23,45", "1:02:03,4") or the running
// mark "-" alone. Then a field holding ";", a double quote, CR or LF is written in double quotes
// with inner quotes doubled. Works on the bytes: Windows-1252 and UTF-8 alike.
std::string csvField(std::string_view text);
