#include "outputfolder.h"

#include <QStringList>
#include <QUrl>

namespace korva::cli
{

bool mirrorsAddress(const FolderOptions& options)
{
    return options.forceDirectories && options.createDirectories;
}

QString outputFolder(const QString& address, const FolderOptions& options)
{
    if (!mirrorsAddress(options))
        return {};
    // Dot segments resolved first, as wget resolves them.
    const QUrl url = QUrl(address).adjusted(QUrl::NormalizePathSegments);
    QStringList parts;
    if (options.protocolDirectories)
        parts << url.scheme();
    if (options.hostDirectories) {
        parts << (url.port() < 0 ? url.host()
                                 : url.host() + QLatin1Char(':') + QString::number(url.port()));
    }
    QStringList folders = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The last segment names the file, unless the path ends in "/".
    if (!url.path().endsWith(QLatin1Char('/')) && !folders.isEmpty())
        folders.removeLast();
    // "." and ".." never climb out of the download folder.
    folders.removeAll(QStringLiteral("."));
    folders.removeAll(QStringLiteral(".."));
    parts << folders.mid(qMin<qsizetype>(options.cutDirs, folders.size()));
    parts.removeAll(QString());
    return parts.join(QLatin1Char('/'));
}

} // namespace korva::cli
