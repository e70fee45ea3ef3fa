#include "windowspaths.h"

#include <QDir>
#include <QStringList>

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

// The folders of a path below a drive's root, with "." dropped and ".."
// taking back the folder before it; as on the drive, ".." at the root stays
// at the root.
QStringList foldersBelowRoot(QString rest)
{
    rest.replace(u'\\', u'/');
    QStringList folders;
    for (const QString& part : rest.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") {
            if (!folders.isEmpty())
                folders.removeLast();
        } else if (part != u".") {
            folders << part;
        }
    }
    return folders;
}

} // namespace

QString hostPath(const QString& path, const QString& homeDir)
{
    if (!startsWithDrive(path))
        return path;
    const QStringList folders = foldersBelowRoot(path.mid(3));
    if (folders.isEmpty())
        return homeDir;
    return QDir::cleanPath(homeDir + u'/' + folders.join(u'/'));
}

} // namespace korva
