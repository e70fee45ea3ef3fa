/*
 * Lets the user choose a folder through a replaceable function: execute() calls the hook if one is
 * set and the Qt file dialog otherwise. The hook is shared by the pickers of the process, while
 * title and last folder belong to each picker.
 */
#include "folderpicker.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace korva
{

namespace
{

FolderPicker::Dialog& dialogHook()
{
    // Created on first use and returned by reference, so setDialogHook() changes the same object
    // that execute() reads.
    static FolderPicker::Dialog hook;
    return hook;
}

// The file dialog in folder mode. It opens on the desktop folder (or the home
// folder where there is none) with nothing selected.
QString runFileDialog(QWidget* owner, const QString& title)
{
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    dialog.setDirectory(QDir(desktop).exists() ? desktop : QDir::homePath());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty text for an empty list, which execute() takes as a cancel.
    return dialog.selectedFiles().value(0);
}

} // namespace

FolderPicker::FolderPicker() : title_(QStringLiteral("Выберите папку для всех закачек")) {}

QString FolderPicker::title() const
{
    return title_;
}

void FolderPicker::setTitle(const QString& title)
{
    title_ = title;
}

bool FolderPicker::execute(QWidget* owner)
{
    // Held by reference, so a hook must not call setDialogHook() while it runs.
    const Dialog& hook = dialogHook();
    const QString chosen = hook ? hook(owner, title_) : runFileDialog(owner, title_);
    if (chosen.isEmpty())
        return false;
    directory_ = normalizedPath(chosen);
    return true;
}

QString FolderPicker::directory() const
{
    return directory_;
}

QString FolderPicker::normalizedPath(const QString& path)
{
    // A relative path is resolved against the current folder; "/a/b/../c/" becomes "/a/c".
    return QDir::cleanPath(QDir(path).absolutePath());
}

void FolderPicker::setDialogHook(Dialog hook)
{
    dialogHook() = std::move(hook);
}

} // namespace korva
