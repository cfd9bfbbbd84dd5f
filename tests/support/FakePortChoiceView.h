#pragma once

#include "barrier/PortChoiceView.h"

#include <string>
#include <vector>

// The settings dialog's port and polarity lists as plain data; like a drop-down list, an index
// outside the items selects nothing (-1).
class FakePortChoiceView : public PortChoiceView {
public:
    void addPortItem(const std::string& text) override { ports.push_back(text); }
    int portItemCount() const override { return static_cast<int>(ports.size()); }
    std::string portItemText(int index) const override {
        return ports.at(static_cast<std::size_t>(index));
    }
    int portIndex() const override { return portSelected; }
    void setPortIndex(int index) override {
        portSelected = index >= 0 && index < portItemCount() ? index : -1;
    }
    void setPolarityEnabled(bool enabled) override { algEnabled = enabled; }
    int polarityIndex() const override { return algSelected; }
    void setPolarityIndex(int index) override {
        algSelected = index == 0 || index == 1 ? index : -1;
    }

    std::vector<std::string> ports{"Keine"};
    int portSelected = 0;
    bool algEnabled = true;
    int algSelected = 0;
};
