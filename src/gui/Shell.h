#pragma once

#include <QString>

#include <string>
#include <vector>

// What the program asks of the desktop: open a file with its default program, print it, open a
// web address, list the printers. Paths are the file system's; addresses and printer names are
// UTF-8 texts.
class Shell {
public:
    virtual ~Shell() = default;
    // Returns false when the desktop could not open it.
    virtual bool openDocument(const QString& path) = 0;
    virtual bool printDocument(const QString& path) = 0;
    virtual bool openUrl(const std::string& url) = 0;
    virtual std::vector<std::string> printers() const = 0;
};
