#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The program's texts are UTF-8. Where a rule counts, cuts or compares characters (field widths,
// the first letter of a cell), it goes through these rather than through the bytes.

// The character at pos, moving pos past it. A byte that starts no well-formed sequence is read
// as U+FFFD on its own, so that every text reads to its end.
char32_t nextChar(std::string_view text, std::size_t& pos);

std::size_t charCount(std::string_view text);

// The first count characters (all of them when the text is shorter).
std::string_view leadingChars(std::string_view text, std::size_t count);

void appendChar(std::string& out, char32_t c);
