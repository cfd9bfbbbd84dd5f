#pragma once

#include "base/WallClock.h"

// A wall clock that stands where the test puts it.
class FakeWallClock : public WallClock {
public:
    explicit FakeWallClock(QDateTime at) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }
    void set(QDateTime at) { at_ = std::move(at); }

private:
    QDateTime at_;
};
