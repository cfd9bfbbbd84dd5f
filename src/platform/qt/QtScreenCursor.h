#pragma once

#include "reports/ScreenCursor.h"

// The application-wide override cursor of Qt. Only the hourglass set here is taken back, so a
// cursor that other code overrides stays as it is.
class QtScreenCursor : public ScreenCursor {
public:
    ~QtScreenCursor() override;
    void setScreenCursor(ScreenCursorShape shape) override;

private:
    bool hourglass_ = false;
};
