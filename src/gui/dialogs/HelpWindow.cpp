#include "gui/dialogs/HelpWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>

void HelpWindow::showContents(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        QMessageBox::warning(owner_, QCoreApplication::applicationName(),
                             QStringLiteral("Die Hilfedatei %1 wurde nicht gefunden.").arg(path));
        return;
    }
    if (!browser_) {
        browser_ = new QTextBrowser(owner_);
        browser_->setWindowFlags(Qt::Window);
        browser_->setAttribute(Qt::WA_DeleteOnClose);
        browser_->setOpenExternalLinks(true);
        browser_->resize(640, 560);
    }
    browser_->setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - Hilfe"));
    browser_->setSource(QUrl::fromLocalFile(path));
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
}
