#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

struct ErrorBoxMessage;

// The program's modal file dialogs and its fixed error box. Folders and file names are paths as
// the file system has them; the filter names and the box are UTF-8 texts.
class FileDialogs {
public:
    struct SaveChoice {
        QString fileName;
        int filterIndex = 1; // 1-based, as the settings store keeps it
    };

    virtual ~FileDialogs() = default;
    // The open dialog for protocols and start lists: an existing file of one of the types
    // nameFilters names ("name (*.ext)", the first one shown first), or nothing.
    virtual std::optional<QString> openFile(const QString& folder,
                                            const std::vector<std::string>& nameFilters) = 0;
    // The save dialog: nameFilters as "name (*.ext)", the chosen entry's index comes back.
    virtual std::optional<SaveChoice> saveFile(const QString& folder,
                                               const std::string& defaultName,
                                               const std::vector<std::string>& nameFilters,
                                               int filterIndex) = 0;
    virtual void showErrorBox(const ErrorBoxMessage& message) = 0;
};
