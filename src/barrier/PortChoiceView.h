#pragma once

#include <string>

// The settings dialog's port list cbPort and polarity list cbAlg. An index of -1 means that no
// item is selected.
class PortChoiceView {
public:
    virtual ~PortChoiceView() = default;

    // The dialog makes the first item "Keine" itself.
    virtual void addPortItem(const std::string& text) = 0;
    virtual int portItemCount() const = 0;
    virtual std::string portItemText(int index) const = 0;
    virtual int portIndex() const = 0;
    virtual void setPortIndex(int index) = 0;

    virtual void setAlgEnabled(bool enabled) = 0;
    virtual int algIndex() const = 0;
    virtual void setAlgIndex(int index) = 0;
};
