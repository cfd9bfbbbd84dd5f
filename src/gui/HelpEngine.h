#pragma once

#include <QString>

// Shows the operator's manual. A missing help file is reported by the engine itself.
class HelpEngine {
public:
    virtual ~HelpEngine() = default;
    virtual void showContents(const QString& helpFilePath) = 0;
};
