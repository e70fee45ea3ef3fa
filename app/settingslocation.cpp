/*
 * Tries the candidate folders in a fixed order and falls back to the program's own.
 */
#include "settingslocation.h"

#include <QDir>

namespace korva
{

QString settingsFolder(const SettingsLocationInputs& inputs)
{
    if (inputs.programFolder == ProgramFolder::Writable)
        return inputs.programDir;
    QString configHome;
    if (QDir::isAbsolutePath(inputs.xdgConfigHome))
        configHome = inputs.xdgConfigHome;
    else if (QDir::isAbsolutePath(inputs.homeDir))
        configHome = QDir(inputs.homeDir).filePath(QStringLiteral(".config"));
    else
        return inputs.programDir;
    // Cleaning removes a doubled slash: a configuration folder of "/cfg/" gives "/cfg/korvalink".
    return QDir::cleanPath(configHome + QStringLiteral("/korvalink"));
}

} // namespace korva
