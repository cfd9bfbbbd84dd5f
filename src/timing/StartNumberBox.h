#pragma once

#include "base/Color.h"

#include <string>
#include <vector>

enum class ComboBoxStyle { Simple, DropDown };

// The start-number combo box as start-number entry sees it. The main window implements it.
class StartNumberBox {
public:
    virtual ~StartNumberBox() = default;

    virtual std::string text() const = 0;
    virtual void setTextColor(Color color) = 0;
    // Replaces the drop-down list.
    virtual void setItems(const std::vector<std::string>& items) = 0;
    virtual void setStyle(ComboBoxStyle style) = 0;
    // Selects a list entry, which puts its text into the edit field.
    virtual void selectItem(int index) = 0;
};
