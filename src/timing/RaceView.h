#pragma once

#include "base/Color.h"

#include <cstdint>
#include <string>

// The four coloured buttons of race control. START, STOP and RESET each have a menu item that
// mirrors the button's enabled state and is the command's single entry point.
enum class RaceButton { Start, Stop, End, Reset };

// What race control switches on the main window. The window implements it; tests use a fake.
class RaceView {
public:
    virtual ~RaceView() = default;

    // Enables or disables a button and, for START, STOP and RESET, its menu item.
    virtual void setButtonEnabled(RaceButton button, bool enabled) = 0;
    virtual void setButtonColor(RaceButton button, Color color) = 0;
    virtual void focusButton(RaceButton button) = 0;

    virtual void setClockTimer(bool on) = 0;

    virtual void setSettingsEnabled(bool enabled) = 0; // settingsButton
    virtual void setLoadListEnabled(bool enabled) = 0; // loadListButton

    virtual void focusStartNumber() = 0;

    virtual void showTime(int row, std::int32_t ms) = 0;
    virtual void updateExportButtons() = 0;
};
