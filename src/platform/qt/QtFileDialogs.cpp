/*
 * Shows modal Qt dialogs for opening and saving a file, and a box for errors. Both file dialogs
 * turn the name filters into Qt strings, keep the default suffix in step with the selected filter
 * and return nothing when the user cancels. The save dialog takes and returns the filter's
 * position counted from 1, while the Qt list counts from 0.
 */
#include "platform/qt/QtFileDialogs.h"

#include "reports/ErrorBoxMessage.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace {
// The extension of a "name (*.ext)" filter, without the dot.
QString filterExtension(const QString& filter) {
    // "Text (*.txt)" gives "txt". A filter with several patterns, such as "(*.a *.b)", or with
    // "(*)" does not match; the empty result leaves the dialog without a default suffix.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\(\\*\\.([^) ;]+)\\)")).match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

std::optional<QString> QtFileDialogs::openFile(const QString& folder,
                                               const std::vector<std::string>& nameFilters) {
    QStringList filters;
    for (const std::string& f : nameFilters)
        filters << QString::fromStdString(f);
    QFileDialog dialog(owner_, QString(), folder);
    dialog.setNameFilters(filters);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name typed without extension gets the one of the type shown.
    dialog.setDefaultSuffix(filterExtension(dialog.selectedNameFilter()));
    // The dialog is both sender and context, so the connection ends together with the object the
    // lambda refers to.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& f) { dialog.setDefaultSuffix(filterExtension(f)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<FileDialogs::SaveChoice>
QtFileDialogs::saveFile(const QString& folder, const std::string& defaultName,
                        const std::vector<std::string>& nameFilters, int filterIndex) {
    QStringList filters;
    for (const std::string& f : nameFilters)
        filters << QString::fromStdString(f);
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(folder);
    dialog.setNameFilters(filters);
    // An index of 2 selects filters[1]; 0 or one past the list leaves the dialog's own selection.
    if (filterIndex >= 1 && filterIndex <= filters.size())
        dialog.selectNameFilter(filters[filterIndex - 1]);
    // A name typed without extension gets the one of the chosen type.
    dialog.setDefaultSuffix(filterExtension(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& f) { dialog.setDefaultSuffix(filterExtension(f)); });
    dialog.selectFile(QString::fromStdString(defaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // indexOf gives -1 for a filter not in the list, which makes index 0, and the caller's
    // filterIndex is returned unchanged.
    const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return SaveChoice{dialog.selectedFiles().front(), index > 0 ? index : filterIndex};
}

void QtFileDialogs::showErrorBox(const ErrorBoxMessage& message) {
    // Carriage returns in the text become line feeds, one for one, so that the box breaks the
    // lines there.
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(message.caption),
                    QString::fromStdString(message.text).replace(QChar(u'\r'), QChar(u'\n')),
                    QMessageBox::Ok, owner_);
    // File names and cells are quoted here: shown as they are, never as markup or links.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
