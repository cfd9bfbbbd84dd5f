/*
 * Passes documents and links to the desktop's default programs, and prints a file by laying out
 * its content as HTML for the default printer.
 */
#include "platform/qt/QtShell.h"

#include "base/FileEncoding.h"
#include "base/WholeFile.h"

#include <QDesktopServices>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QUrl>

bool QtShell::openDocument(const QString& path) {
    // fromLocalFile keeps characters such as # in a file name from being read as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtShell::printDocument(const QString& path) {
    const WholeFile file = readWholeFile(path);
    if (!file.read())
        return false;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a default printer nothing is rendered and the caller gets false.
    if (info.isNull())
        return false;
    QPrinter printer(info);
    QTextDocument page;
    page.setHtml(QString::fromStdString(fromFileEncoding(file.bytes)));
    page.print(&printer);
    return printer.printerState() != QPrinter::Error;
}

bool QtShell::openUrl(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

std::vector<std::string> QtShell::printers() const {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    return names;
}
