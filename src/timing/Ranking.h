#pragma once

#include <functional>
#include <string_view>

class ProtocolTable;

// Orders time texts: fewer characters first, then character by character as compareInFileOrder
// does; the empty text counts as 20 characters and so comes after every time.
int compareTimeText(std::string_view a, std::string_view b);

// Sorts the protocol by "Zeit", writes the places (ties share the place of the first of their
// group) and hands the first row without a time to rowSelected. Always ranks fastest first: a
// descending order left by a header click is set back to ascending before the sort.
void rankResults(ProtocolTable& table, const std::function<void(int row)>& rowSelected);
