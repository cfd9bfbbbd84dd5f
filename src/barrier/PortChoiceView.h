#pragma once

#include <cstdint>
#include <string>

// The settings dialog's port list portBox, polarity list polarityBox and the start gate's two
// lists. An index of -1 means that no item is selected.
class PortChoiceView {
public:
    virtual ~PortChoiceView() = default;

    // Each port item shows its text and carries its port number. The dialog makes the first item
    // "Keine" itself, carrying 0.
    virtual void addPortItem(const std::string& text, std::uint8_t port) = 0;
    virtual int portItemCount() const = 0;
    // The port number the item carries; 0 for "Keine" and for an index outside the list.
    virtual std::uint8_t portItemNumber(int index) const = 0;
    virtual int portIndex() const = 0;
    virtual void setPortIndex(int index) = 0;

    virtual void setPolarityEnabled(bool enabled) = 0;
    virtual int polarityIndex() const = 0;
    virtual void setPolarityIndex(int index) = 0;

    // The start gate: its line list ("keine", "CTS", "DCD", "RI": index = stored StartLine)
    // and its polarity list ("Ein", "Aus").
    virtual int startLineIndex() const = 0;
    virtual void setStartLineIndex(int index) = 0;
    virtual void setStartLineEnabled(bool enabled) = 0;
    virtual int startPolarityIndex() const = 0;
    virtual void setStartPolarityIndex(int index) = 0;
    virtual void setStartPolarityEnabled(bool enabled) = 0;
};
