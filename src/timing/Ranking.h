#pragma once

#include <functional>
#include <string_view>

class ProtocolTable;

// Orders time texts: times first (fewer characters first, then character by character as
// compareInFileOrder does; a hand time by its time without the mark), then the statuses
// ("aufg.", "disq.", "n. a."), then the empty text.
int compareTimeText(std::string_view a, std::string_view b);

// Sorts the protocol by "Zeit", writes the places (ties share the place of the first of their
// group; a hand time ties with the same time, a status has the place "-") and hands the first row
// without a time to rowSelected. Always ranks fastest first: a descending order left by a header
// click is set back to ascending before the sort.
void rankResults(ProtocolTable& table, const std::function<void(int row)>& rowSelected);
