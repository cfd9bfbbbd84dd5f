#pragma once

#include "timing/TickAlarm.h"

#include <memory>

// The alarm of the operating system this program was built for, over the system tick counter's
// clock, calling on the thread that makes it. Null when the system refuses it (the reason is
// written to stderr): the session then wakes race control by a timer of its own.
std::unique_ptr<TickAlarm> makeSystemTickAlarm();
