#pragma once

#include "base/ErrorReport.h"
#include "base/ErrorReportText.h"

#include <string>
#include <vector>

// An error report that keeps each text as the operator would read it, full stop included.
class RecordingErrorReport : public ErrorReport {
public:
    void report(const std::string& message) override { texts.push_back(errorReportText(message)); }

    std::vector<std::string> texts;
};
