#include "addresscheck.h"

#include <QStringList>
#include <algorithm>

namespace korva::cli
{

namespace
{

// The schemes whose addresses name a host.
bool needsHost(QStringView scheme)
{
    static const QStringList schemes = {"http", "https", "ftp", "ftps"};
    return schemes.contains(scheme.toString().toLower());
}

} // namespace

std::optional<QString> addressProblem(const QString& address)
{
    const qsizetype separator = address.indexOf(QStringLiteral("://"));
    if (separator < 0) {
        if (address.startsWith(QLatin1Char('/')) || address.startsWith(QLatin1Char(':')))
            return QStringLiteral("Scheme missing.");
        return std::nullopt;
    }
    if (!needsHost(QStringView(address).left(separator)))
        return std::nullopt;
    // The authority: up to the path, query or fragment, without credentials.
    // Views into address: nothing is copied.
    QStringView authority = QStringView(address).mid(separator + 3);
    const auto end = std::find_if(authority.cbegin(), authority.cend(),
                                  [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; });
    authority.truncate(end - authority.cbegin());
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    // A port follows the last colon outside an IPv6 literal's brackets.
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    const bool hasPort = colon >= 0 && colon > authority.lastIndexOf(QLatin1Char(']'));
    const QStringView host = hasPort ? authority.left(colon) : authority;
    if (host.isEmpty())
        return QStringLiteral("Invalid host name.");
    if (hasPort) {
        bool ok = false;
        const uint port = authority.mid(colon + 1).toUInt(&ok);
        // An empty port is the scheme's own, as wget takes it.
        if (colon + 1 < authority.size() && (!ok || port > 65535))
            return QStringLiteral("Bad port number.");
    }
    return std::nullopt;
}

} // namespace korva::cli
