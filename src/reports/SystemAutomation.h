#pragma once

#include "reports/Automation.h"

#include <memory>
#include <string>

// The office automation of the system this program was built for. executablePath
// (Windows-1252) locates what lies beside the program.
std::unique_ptr<AutomationFactory> MakeSystemAutomation(const std::string& executablePath);
