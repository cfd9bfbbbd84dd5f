/*
 * Records each document, print job, URL and help file it is handed and opens nothing. The one
 * result flag answers all three desktop actions, and the request is recorded even when the flag is
 * false, so a test can check the attempt as well as how the failure is handled.
 */
#pragma once

#include "gui/HelpEngine.h"
#include "gui/Shell.h"

#include <QString>

#include <string>
#include <vector>

// Records what the program asked of the desktop.
class FakeShell : public Shell {
public:
    bool openDocument(const QString& path) override {
        opened.push_back(path);
        return result;
    }
    bool printDocument(const QString& path) override {
        printed.push_back(path);
        return result;
    }
    bool openUrl(const std::string& url) override {
        urls.push_back(url);
        return result;
    }
    std::vector<std::string> printers() const override { return printerNames; }

    bool result = true;
    std::vector<QString> opened;
    std::vector<QString> printed;
    std::vector<std::string> urls;
    std::vector<std::string> printerNames;
};

class FakeHelp : public HelpEngine {
public:
    void showContents(const QString& helpFilePath) override { shown.push_back(helpFilePath); }
    std::vector<QString> shown;
};
