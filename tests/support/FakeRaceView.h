/*
 * Setters overwrite the state they are given, so a test sees the latest value and not the
 * sequence, while export updates are counted. Enum values and row numbers index fixed arrays
 * without a range check.
 */
#pragma once

#include "timing/RaceView.h"

#include <array>
#include <optional>
#include <vector>

// Records the state race control gives the main window's controls.
class FakeRaceView : public RaceView {
public:
    struct Button {
        bool enabled = false;
        Color color = Colors::ButtonFace;
        bool focused = false;
    };

    void setButtonEnabled(RaceButton b, bool e) override { button(b).enabled = e; }
    void setButtonColor(RaceButton b, Color c) override { button(b).color = c; }
    void focusButton(RaceButton b) override;
    void setClockTimer(bool on) override { clockOn = on; }
    void setSettingsEnabled(bool e) override { settingsEnabled = e; }
    void setLoadListEnabled(bool e) override { loadListEnabled = e; }
    void focusStartNumber() override;
    // The row must be 0 or 1; a negative one would become a huge index. An entry stays nullopt
    // until a time is shown in its row, which tells "never shown" from a time of 0.
    void showTime(int row, std::int32_t ms) override { shown[static_cast<std::size_t>(row)] = ms; }
    void updateExportButtons() override { ++exportUpdates; }

    Button& button(RaceButton b) { return buttons[static_cast<std::size_t>(b)]; }

    std::array<Button, 4> buttons{};
    bool clockOn = false;
    bool settingsEnabled = true;
    bool loadListEnabled = true;
    bool startNumberFocused = false;
    std::array<std::optional<std::int32_t>, 2> shown{};
    int exportUpdates = 0;
};
