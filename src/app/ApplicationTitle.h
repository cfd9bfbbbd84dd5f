#pragma once

#include <string>

// The executable's file name without its last extension ("a.b.exe" gives "a.b"), in the letter
// case of the path. It names the caption, the settings key and the files beside the program.
std::string ApplicationTitle(const std::string& executablePath);

// The executable's full path with its last extension replaced (or added) by ext, e.g. ".hlp".
std::string ChangeFileExt(const std::string& path, const std::string& ext);
