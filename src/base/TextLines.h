#pragma once

#include <string_view>
#include <vector>

// Lines of a text: CR LF, a lone CR and a lone LF each end a line, a last line without a line
// end still counts, and a NUL byte ends the text. The views point into text.
std::vector<std::string_view> splitLines(std::string_view text);
