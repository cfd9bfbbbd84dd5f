#pragma once

#include <QDateTime>

// The local date and time: the date panel, the default names of saved files and of recovery
// files kept aside. Never a race time; those come from the tick counter.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;
};

// The system's local time, as Qt reads it on every system.
class SystemWallClock final : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
