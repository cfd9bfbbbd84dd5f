#pragma once

#include "barrier/SerialLine.h"

#include <ostream>

// A failed check names the step by its number in SerialLineError::Failed and the system's error.
inline void PrintTo(const SerialLineError& e, std::ostream* os) {
    *os << "{failed " << static_cast<int>(e.failed) << ", " << e.reason.value() << " ("
        << e.reason.message() << ")}";
}
