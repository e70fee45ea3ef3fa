// Where the program keeps its own files: the settings file "Options.ini" and
// the working folder "Закачки" lie beside the executable, and drive paths of
// the window's design land in the home folder (windowspaths.h). The window is
// given these places, so that tests can put them in a scratch folder.
#pragma once

#include <QString>

namespace korva
{

struct AppPaths {
    // The folder that holds the executable.
    QString programDir;
    // The user's home folder.
    QString homeDir;

    // The places of this process: QCoreApplication::applicationDirPath() and
    // QDir::homePath(). Needs the application object.
    static AppPaths ofProcess();

    // programDir followed by "Options.ini".
    QString settingsFile() const;
    // programDir followed by "Закачки".
    QString workFolder() const;
};

} // namespace korva
