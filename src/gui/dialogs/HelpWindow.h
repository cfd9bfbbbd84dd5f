#pragma once

#include "gui/HelpEngine.h"

#include <QPointer>

class QTextBrowser;
class QWidget;

// The program's own help window: the manual (an HTML file beside the program) in a browser pane.
class HelpWindow : public HelpEngine {
public:
    explicit HelpWindow(QWidget* owner) : owner_(owner) {}
    void showContents(const QString& helpFilePath) override;

private:
    QWidget* owner_;
    QPointer<QTextBrowser> browser_;
};
