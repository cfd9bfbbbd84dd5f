#pragma once

#include "gui/Shell.h"

// The desktop's default programs through Qt; printing renders the page with Qt's print support.
class QtShell : public Shell {
public:
    bool openDocument(const QString& path) override;
    bool printDocument(const QString& path) override;
    bool openUrl(const std::string& url) override;
    std::vector<std::string> printers() const override;
};
