#pragma once

#include "reports/Automation.h"

#include <QString>

#include <memory>
#include <string>

// The office automation of the system this program was built for. executablePath locates what
// lies beside the program.
std::unique_ptr<AutomationFactory> makeSystemAutomation(const QString& executablePath);

// The name of the pipe the office of this run listens on: "racetimer_office_<uid>_" and 16
// random hex digits, new for each call.
QString officePipeName();
