/*
 * Moves the simulated keyboard focus, clearing every possible holder first so that exactly one
 * control ends up with it.
 */
#include "support/FakeRaceView.h"

void FakeRaceView::focusButton(RaceButton b) {
    for (auto& other : buttons)
        other.focused = false;
    startNumberFocused = false;
    button(b).focused = true;
}

void FakeRaceView::focusStartNumber() {
    for (auto& other : buttons)
        other.focused = false;
    startNumberFocused = true;
}
