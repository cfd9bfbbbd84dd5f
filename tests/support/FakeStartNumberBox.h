#pragma once

#include "timing/StartNumberBox.h"

#include <string>
#include <vector>

// The start-number box as race control and start-number entry leave it: its text, colour, list,
// style and selected entry.
class FakeStartNumberBox : public StartNumberBox {
public:
    std::string text() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    void setTextColor(Color c) override { color = c; }
    void setItems(const std::vector<std::string>& list) override { items = list; }
    void setStyle(ComboBoxStyle s) override { style = s; }
    void selectItem(int index) override {
        selected = index;
        if (index >= 0 && index < static_cast<int>(items.size()))
            text_ = items[static_cast<std::size_t>(index)];
    }

    // The text as typed by the operator.
    void type(const std::string& text) { text_ = text; }

    Color color = Colors::Black;
    std::vector<std::string> items;
    ComboBoxStyle style = ComboBoxStyle::Simple;
    int selected = -1;

private:
    std::string text_;
};
