#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The program's one integer parse: optional leading blanks, optional sign, then decimal digits or
// a hexadecimal number after "$", "x" or "0x" (x in either case). Nothing may follow, and values
// outside the signed 32-bit range fail.
std::optional<std::int32_t> tryStrToInt(std::string_view text);

// The value of one hexadecimal digit (either letter case); -1 for any other character.
int hexDigit(char c);

// As tryStrToInt, but a failure raises "'%s' is not a valid integer value".
std::int32_t strToInt(std::string_view text);

std::string intToStr(std::int32_t value);
