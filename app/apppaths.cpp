#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>

namespace korva
{

AppPaths AppPaths::ofProcess()
{
    return {QCoreApplication::applicationDirPath(), QDir::homePath()};
}

QString AppPaths::settingsFile() const
{
    return QDir(programDir).filePath(QStringLiteral("Options.ini"));
}

QString AppPaths::workFolder() const
{
    return QDir(programDir).filePath(QStringLiteral("Закачки"));
}

} // namespace korva
