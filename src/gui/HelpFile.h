#pragma once

#include <QString>

// The operator's manual, "<title>-hilfe.html": beside the program (a build folder, or a copy of
// the program kept with its manual), else among the installed program's data
// (<prefix>/share/racetimer, as bin/ lies in <prefix>). Where neither exists, the path beside
// the program, which the help engine then reports as missing.
QString findHelpFile(const QString& executablePath);
