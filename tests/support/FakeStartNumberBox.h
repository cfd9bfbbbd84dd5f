#pragma once

#include "support/FakeRaceView.h"
#include "timing/StartNumberBox.h"

#include <string>
#include <vector>

// The start-number box over the same state that FakeRaceView keeps for race control, as the
// main window has one combo box for both: its text, colour and list are FakeRaceView's.
class FakeStartNumberBox : public StartNumberBox {
public:
    explicit FakeStartNumberBox(FakeRaceView& view) : view_(view) {}

    std::string text() const override { return view_.startNumber; }
    void setTextColor(Color color) override { view_.startNumberColor = color; }
    void setItems(const std::vector<std::string>& items) override { view_.startList = items; }
    void setStyle(ComboBoxStyle s) override { style = s; }
    void selectItem(int index) override {
        selected = index;
        if (index >= 0 && index < static_cast<int>(view_.startList.size()))
            view_.startNumber = view_.startList[static_cast<std::size_t>(index)];
    }

    // The text as typed by the operator.
    void type(const std::string& text) { view_.startNumber = text; }

    ComboBoxStyle style = ComboBoxStyle::Simple;
    int selected = -1;

private:
    FakeRaceView& view_;
};
