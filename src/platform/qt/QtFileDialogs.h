/*
 * Puts Qt's dialogs behind the FileDialogs interface, with the owner widget as parent of each
 * dialog shown.
 */
#pragma once

#include "gui/FileDialogs.h"

class QWidget;

class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* owner) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }

    std::optional<QString> openFile(const QString& folder,
                                    const std::vector<std::string>& nameFilters) override;
    std::optional<SaveChoice> saveFile(const QString& folder, const std::string& defaultName,
                                       const std::vector<std::string>& nameFilters,
                                       int filterIndex) override;
    void showErrorBox(const ErrorBoxMessage& message) override;

private:
    /* Not deleted here: it must outlive its use as a parent, or be replaced through setOwner. */
    QWidget* owner_;
};
