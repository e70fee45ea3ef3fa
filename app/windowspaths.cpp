#include "windowspaths.h"

#include <QDir>

namespace korva
{

const QString DefaultDownloadDirText = QStringLiteral("C:\\Korvalink Files");
const QString DesignedDownloadDirText = QStringLiteral("C:\\Korvalink\\Files");

namespace
{

bool startsWithDrive(const QString& path)
{
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128 && path[1] == u':' &&
           (path[2] == u'\\' || path[2] == u'/');
}

} // namespace

QString hostPath(const QString& path, const QString& homeDir)
{
    if (!startsWithDrive(path))
        return path;
    QString rest = path.mid(3);
    rest.replace(u'\\', u'/');
    if (rest.isEmpty())
        return homeDir;
    return QDir::cleanPath(homeDir + u'/' + rest);
}

} // namespace korva
