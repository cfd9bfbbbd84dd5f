#pragma once

#include <string>
#include <string_view>
#include <vector>

// The line encoding of the protocol text file. A field holding a comma, a double quote, a space
// or a byte below 32 is written in double quotes with inner quotes doubled; an empty field is
// written as nothing.
std::string encodeCommaList(const std::vector<std::string>& fields);

// Reads a line written by encodeCommaList, or written by hand: bytes 1 to 32 around fields are
// skipped, an unquoted field ends at a comma or at such a byte, a comma as the very last byte
// adds an empty field, and an empty line has no fields. A NUL byte ends the text. A quoted field
// without its closing quote runs to the end of the line. Reading stops after maxFields fields.
std::vector<std::string> decodeCommaList(std::string_view line,
                                         std::size_t maxFields = static_cast<std::size_t>(-1));
