#pragma once

#include <QString>

// The executable's file name without its last extension ("a.b.exe" gives "a.b"), in the letter
// case of the path. It names the caption, the settings key and the files beside the program.
// Paths stay Unicode here: a folder such as "Łódź" must still name the same folder.
QString applicationTitle(const QString& executablePath);

// The executable's full path with its last extension replaced (or added) by ext, e.g. ".hlp".
QString changeFileExt(const QString& path, const QString& ext);
