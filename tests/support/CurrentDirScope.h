#pragma once

#include <QDir>
#include <QString>

// Runs a test in a folder of its own and returns to the previous folder afterwards: the program
// writes its autosave and report into the current folder.
class CurrentDirScope {
public:
    explicit CurrentDirScope(const QString& folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentDirScope() { QDir::setCurrent(previous_); }
    CurrentDirScope(const CurrentDirScope&) = delete;
    CurrentDirScope& operator=(const CurrentDirScope&) = delete;

private:
    QString previous_;
};
