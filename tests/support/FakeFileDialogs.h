#pragma once

#include "app/FileDialogs.h"
#include "reports/ErrorBoxMessage.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// Scripted file dialogs; records the error boxes and what each save dialog offered.
class FakeFileDialogs : public FileDialogs {
public:
    struct SaveShowing {
        std::string folder;
        std::string defaultName;
        std::vector<std::string> nameFilters;
        int filterIndex;
    };

    std::optional<std::string> openFile(const std::string& folder) override {
        openFolders.push_back(folder);
        if (openAnswers.empty())
            return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    std::optional<SaveChoice> saveFile(const std::string& folder, const std::string& defaultName,
                                       const std::vector<std::string>& nameFilters,
                                       int filterIndex) override {
        saves.push_back({folder, defaultName, nameFilters, filterIndex});
        if (saveAnswers.empty())
            return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    void showErrorBox(const ErrorBoxMessage& message) override { errorBoxes.push_back(message); }

    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<SaveChoice>> saveAnswers;
    std::vector<std::string> openFolders;
    std::vector<SaveShowing> saves;
    std::vector<ErrorBoxMessage> errorBoxes;
};
