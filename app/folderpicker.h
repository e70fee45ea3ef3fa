// The folder picker: a modal dialog that offers only folders of the file
// system, opens without a preselected folder and, when the user confirms one,
// gives its full path. Tests replace the dialog through setDialogHook.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace korva
{

class FolderPicker
{
public:
    // Shows the dialog titled title, modal to the application and owned by
    // owner (may be null); answers the confirmed folder, or an empty text when
    // the user cancels.
    using Dialog = std::function<QString(QWidget* owner, const QString& title)>;

    // The title starts as "Выберите папку для всех закачек".
    FolderPicker();

    QString title() const;
    void setTitle(const QString& title);

    // Runs the dialog. On confirmation stores the folder's full path (see
    // normalizedPath) as directory() and answers true; on cancel leaves
    // directory() as it was and answers false.
    bool execute(QWidget* owner = nullptr);

    // The folder of the last confirmed execute(); empty before.
    QString directory() const;

    // path made absolute and clean, without a trailing separator except for
    // the root itself.
    static QString normalizedPath(const QString& path);

    // Replaces the dialog of every picker; an empty hook brings back the
    // file dialog.
    static void setDialogHook(Dialog hook);

private:
    QString title_;
    QString directory_;
};

} // namespace korva
