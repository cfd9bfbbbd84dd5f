#pragma once

#include <QDateTime>

#include <string>

// The default file name "yyyy-mm-dd-hh-mm" (hour 00 to 23) of a local date and time, without
// folder or extension.
std::string timeStampName(const QDateTime& localTime);

// The same for the current local date and time.
std::string timeStampName();
