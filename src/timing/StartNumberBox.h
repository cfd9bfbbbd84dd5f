#pragma once

#include "base/Color.h"

#include <string>
#include <vector>

enum class ComboBoxStyle { Simple, DropDown };

// The start-number box, the one seam of that widget: the operator types into it; race control
// and start-number entry read it and put a row's number, the hint colour and the start list into
// it. The main window's combo box implements it.
class StartNumberBox {
public:
    virtual ~StartNumberBox() = default;

    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setTextColor(Color color) = 0;
    // Replaces the drop-down list; the edit field keeps its text.
    virtual void setItems(const std::vector<std::string>& items) = 0;
    virtual void setStyle(ComboBoxStyle style) = 0;
    // Selects a list entry, which puts its text into the edit field.
    virtual void selectItem(int index) = 0;
};
