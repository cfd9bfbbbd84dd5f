#include "base/files/TimeStampName.h"

#include <cstdio>

std::string timeStampName(const QDateTime& localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    char buffer[64];
    // Zero padding throughout, so the name never holds a space.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d-%02d-%02d", date.year(), date.month(),
                  date.day(), time.hour(), time.minute());
    return buffer;
}

std::string timeStampName() {
    return timeStampName(QDateTime::currentDateTime());
}
