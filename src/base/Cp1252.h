#pragma once

#include <QString>

#include <string>

// Texts of the user interface and of the files are Windows-1252 byte strings; they become
// QStrings only at the edge to Qt.
QString fromCp1252(const std::string& bytes);
// Characters that Windows-1252 cannot hold become '?'.
std::string toCp1252(const QString& text);
