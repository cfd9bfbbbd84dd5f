#pragma once

#include "reports/Automation.h"

#include <QString>

#include <memory>
#include <string>

// The office automation of the system this program was built for. executablePath locates what
// lies beside the program.
std::unique_ptr<AutomationFactory> makeSystemAutomation(const QString& executablePath);
