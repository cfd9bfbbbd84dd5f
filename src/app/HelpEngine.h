#pragma once

#include <string>

// Shows the operator's manual. A missing help file is reported by the engine itself.
class HelpEngine {
public:
    virtual ~HelpEngine() = default;
    virtual void showContents(const std::string& helpFilePath) = 0;
};
