/*
 * Each list is held as a selected index, and each enabled flag separately, so disabling a list
 * keeps its selection. Code under test appends ports and selects by index, and the test reads the
 * fields or sets them directly. Setting a field directly skips the range checks of the setters.
 */
#pragma once

#include "barrier/PortChoiceView.h"

#include <cstdint>
#include <string>
#include <vector>

// The settings dialog's port and polarity lists as plain data; like a drop-down list, an index
// outside the items selects nothing (-1).
class FakePortChoiceView : public PortChoiceView {
public:
    void addPortItem(const std::string& text, std::uint8_t port) override {
        // Text and number are appended together, so one index serves both vectors. Entry 0 is
        // there from the start, so the first port added gets index 1.
        ports.push_back(text);
        portNumbers.push_back(port);
    }
    int portItemCount() const override { return static_cast<int>(ports.size()); }
    std::uint8_t portItemNumber(int index) const override {
        // The -1 of an empty selection can be passed in and gives 0, the number entry 0 also
        // carries.
        return index >= 0 && index < portItemCount() ? portNumbers[static_cast<std::size_t>(index)]
                                                     : 0;
    }
    int portIndex() const override { return portSelected; }
    void setPortIndex(int index) override {
        // An index out of range clears the earlier selection: with two items, 1 is kept but 2
        // gives -1.
        portSelected = index >= 0 && index < portItemCount() ? index : -1;
    }
    void setPolarityEnabled(bool enabled) override { algEnabled = enabled; }
    int polarityIndex() const override { return algSelected; }
    void setPolarityIndex(int index) override {
        algSelected = index == 0 || index == 1 ? index : -1;
    }

    int startLineIndex() const override { return startLineSelected; }
    void setStartLineIndex(int index) override {
        startLineSelected = index >= 0 && index <= 3 ? index : -1;
    }
    void setStartLineEnabled(bool enabled) override { startLineEnabled = enabled; }
    int startPolarityIndex() const override { return startAlgSelected; }
    void setStartPolarityIndex(int index) override {
        startAlgSelected = index == 0 || index == 1 ? index : -1;
    }
    void setStartPolarityEnabled(bool enabled) override { startAlgEnabled = enabled; }

    // The items' texts and the port numbers they carry.
    std::vector<std::string> ports{"Keine"};
    std::vector<std::uint8_t> portNumbers{0};
    int portSelected = 0;
    bool algEnabled = true;
    int algSelected = 0;
    int startLineSelected = 0;
    bool startLineEnabled = true;
    int startAlgSelected = 0;
    bool startAlgEnabled = true;
};
