// Where the program keeps its own files: the settings file "Options.ini" and
// the working folder "Закачки" lie together, beside the executable or in the
// user's configuration folder (settingslocation.h), and drive paths of the
// window's design land in the home folder (windowspaths.h). The window is
// given these places, so that tests can put them in a scratch folder.
#pragma once

#include "settingslocation.h"

#include <QString>

namespace korva
{

// The name of the launcher, icon and metadata files that an installation
// puts in place; the window announces it so the desktop pairs the two.
extern const QString AppId; // "org.korvalink.Korvalink"

struct AppPaths {
    // The folder that holds Options.ini and "Закачки".
    QString settingsDir;
    // The user's home folder.
    QString homeDir;

    // The places of this process: forProgram() of
    // QCoreApplication::applicationDirPath() and QDir::homePath(). Needs the
    // application object.
    static AppPaths ofProcess();

    // The places of a program whose executable lies in programDir: looks at
    // that folder (inspectProgramFolder), reads XDG_CONFIG_HOME and, when the
    // files go to the configuration folder, creates it with its missing
    // parents, readable by the user alone. A folder that cannot be created
    // shows later, as a settings file that cannot be written.
    static AppPaths forProgram(const QString& programDir, const QString& homeDir);

    // settingsDir followed by "Options.ini".
    QString settingsFile() const;
    // settingsDir followed by "Закачки".
    QString workFolder() const;
};

// Installed when programDir is the bin folder this build installs to, or
// when the launcher lies at ../share/applications/<AppId>.desktop beside it
// (an installation under another prefix); otherwise writable when a file can
// be created in it and removed again. Asking the file system for write
// permission is not enough: it answers yes to root everywhere.
ProgramFolder inspectProgramFolder(const QString& programDir);

} // namespace korva
