#pragma once

#include <optional>
#include <string>
#include <vector>

struct ErrorBoxMessage;

// The program's modal file dialogs and its fixed error box. Names are Windows-1252 texts.
class FileDialogs {
public:
    struct SaveChoice {
        std::string fileName;
        int filterIndex = 1; // 1-based, as the settings store keeps it
    };

    virtual ~FileDialogs() = default;
    // The open dialog for protocols and start lists: an existing "*.txt" file, or nothing.
    virtual std::optional<std::string> openFile(const std::string& folder) = 0;
    // The save dialog: nameFilters as "name (*.ext)", the chosen entry's index comes back.
    virtual std::optional<SaveChoice> saveFile(const std::string& folder,
                                               const std::string& defaultName,
                                               const std::vector<std::string>& nameFilters,
                                               int filterIndex) = 0;
    virtual void showErrorBox(const ErrorBoxMessage& message) = 0;
};
