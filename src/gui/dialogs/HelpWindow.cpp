/*
 * Shows a local help file in a single reusable browser window, or a modal warning when the path is
 * not an existing file. A further call loads the path into the open window and brings it to the
 * front.
 */
#include "gui/dialogs/HelpWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>

void HelpWindow::showContents(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                        QStringLiteral("Die Hilfedatei %1 wurde nicht gefunden.").arg(path),
                        QMessageBox::Ok, owner_);
        // A folder name is shown as it is, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    if (!browser_) {
        browser_ = new QTextBrowser(owner_);
        browser_->setWindowFlags(Qt::Window);
        // Closing deletes the browser; the QPointer then becomes null, and the next call builds a
        // new one.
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
