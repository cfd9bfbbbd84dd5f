#pragma once

enum class ScreenCursorShape { Default, HourGlass };

// The mouse cursor of the whole application.
class ScreenCursor {
public:
    virtual ~ScreenCursor() = default;
    virtual void setScreenCursor(ScreenCursorShape shape) = 0;
};
