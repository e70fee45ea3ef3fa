#include "addresscheck.h"

#include <algorithm>

namespace korva::cli
{

namespace
{

// The schemes whose addresses name a host.
// No letter outside ASCII lowers to one of these names' letters, so folding
// ASCII capitals alone compares as lowering the whole scheme would.
bool needsHost(QStringView scheme)
{
    const auto isName = [scheme](QLatin1StringView name) {
        if (scheme.size() != name.size())
            return false;
        for (qsizetype i = 0; i < name.size(); ++i) {
            char16_t c = scheme[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            if (c != char16_t(name[i].unicode()))
                return false;
        }
        return true;
    };
    return isName(QLatin1StringView("http")) || isName(QLatin1StringView("https")) ||
           isName(QLatin1StringView("ftp")) || isName(QLatin1StringView("ftps"));
}

// The host and port of an address whose scheme names a host; views into
// the address, nothing copied.
struct HostPart {
    QStringView host;
    QStringView port;
    bool hasPort = false;
};

std::optional<HostPart> hostPart(QStringView address)
{
    const qsizetype separator = address.indexOf(QStringLiteral("://"));
    if (separator < 0 || !needsHost(address.left(separator)))
        return std::nullopt;
    // The authority: up to the path, query or fragment, without credentials.
    QStringView authority = address.mid(separator + 3);
    const auto end = std::find_if(authority.cbegin(), authority.cend(),
                                  [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; });
    authority.truncate(end - authority.cbegin());
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    // A port follows the last colon outside an IPv6 literal's brackets.
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    const bool hasPort = colon >= 0 && colon > authority.lastIndexOf(QLatin1Char(']'));
    if (!hasPort)
        return HostPart{authority, {}, false};
    return HostPart{authority.left(colon), authority.mid(colon + 1), true};
}

} // namespace

std::optional<QString> addressProblem(const QString& address)
{
    if (!address.contains(QStringLiteral("://"))) {
        if (address.startsWith(QLatin1Char('/')) || address.startsWith(QLatin1Char(':')))
            return QStringLiteral("Scheme missing.");
        return std::nullopt;
    }
    const std::optional<HostPart> part = hostPart(address);
    if (!part)
        return std::nullopt;
    if (part->host.isEmpty())
        return QStringLiteral("Invalid host name.");
    if (part->hasPort) {
        const QStringView port = part->port;
        bool ok = false;
        const uint number = port.toUInt(&ok);
        // An empty port is the scheme's own, as wget takes it.
        if (!port.isEmpty() && (!ok || number > 65535))
            return QStringLiteral("Bad port number.");
    }
    return std::nullopt;
}

std::optional<QString> unresolvableHost(const QString& address)
{
    const std::optional<HostPart> part = hostPart(address);
    if (!part || part->host.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const QString host =
        QString::fromUtf8(QByteArray::fromPercentEncoding(part->host.toString().toUtf8()));
    static const QString refused = QStringLiteral("<>\"{}|\\^`");
    const bool unknowable = std::any_of(host.cbegin(), host.cend(), [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7F || refused.contains(c);
    });
    return unknowable ? std::optional<QString>(host) : std::nullopt;
}

} // namespace korva::cli
