/*
 * Puts the file dialogs and the error box on Qt, with an owner widget that can be exchanged during
 * the object's life.
 */
#pragma once

#include "app/FileDialogs.h"

class QWidget;

class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* owner) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }

    std::optional<std::string> openFile(const std::string& folder) override;
    std::optional<SaveChoice> saveFile(const std::string& folder, const std::string& defaultName,
                                       const std::vector<std::string>& nameFilters,
                                       int filterIndex) override;
    void showErrorBox(const ErrorBoxMessage& message) override;

private:
    /* A plain pointer does not notice the widget's end: call setOwner before the old owner goes. */
    QWidget* owner_;
};
