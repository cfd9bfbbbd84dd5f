/*
 * Each open or save call first records its arguments, then hands back the front entry of its own
 * answer queue. The test queues the answers before the code under test opens a dialog, in the
 * order the dialogs will come. Open and save have separate queues, so their relative order is not
 * checked.
 */
#pragma once

#include "gui/FileDialogs.h"
#include "reports/ErrorBoxMessage.h"

#include <QString>

#include <deque>
#include <optional>
#include <string>
#include <vector>

// Scripted file dialogs; records the error boxes and what each open and save dialog offered.
class FakeFileDialogs : public FileDialogs {
public:
    struct SaveShowing {
        QString folder;
        std::string defaultName;
        std::vector<std::string> nameFilters;
        int filterIndex;
    };

    std::optional<QString> openFile(const QString& folder,
                                    const std::vector<std::string>& nameFilters) override {
        openFolders.push_back(folder);
        openFilters.push_back(nameFilters);
        // front() on an empty deque is undefined, so a dialog without a queued answer gives
        // nullopt, the same result as a queued nullopt. The showing is already recorded by then.
        if (openAnswers.empty())
            return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    std::optional<SaveChoice> saveFile(const QString& folder, const std::string& defaultName,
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

    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<SaveChoice>> saveAnswers;
    std::vector<QString> openFolders;
    // What each open dialog offered, as "name (*.ext)".
    std::vector<std::vector<std::string>> openFilters;
    std::vector<SaveShowing> saves;
    std::vector<ErrorBoxMessage> errorBoxes;
};
