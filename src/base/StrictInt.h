#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The program's one integer parse: optional leading blanks, optional sign, then decimal digits or
// a hexadecimal number after "$", "x" or "0x" (x in either case). Nothing may follow, and values
// outside the signed 32-bit range fail.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt, but a failure raises "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

std::string IntToStr(std::int32_t value);
