/*
 * Keeps one set of proxy options for the whole process and answers which proxy an address should
 * use. InternetSetOptionA checks the handle and merges a list of options into that set; proxyFor
 * reads it afresh on each call. Handles carry no settings of their own: they only have to be open,
 * and closing one leaves the options in force. The state has no locking, so calls must not overlap
 * across threads.
 */
#include "internetoptions.h"

#include "originscope.h"
#include "parsedurl.h"

#include <QList>
#include <QRegularExpression>
#include <set>

namespace korva::platform
{

namespace
{

struct ProxyOptions {
    // Separates "never set", where proxyFor answers nullopt, from options that ask for a direct
    // connection, where it answers an empty text.
    bool set = false;
    DWORD flags = PROXY_TYPE_DIRECT;
    QByteArray server;
    QByteArray bypass;
};

ProxyOptions& options()
{
    static ProxyOptions value;
    return value;
}

// Membership is what makes a handle valid, so an unknown or already closed pointer is refused
// without being dereferenced.
std::set<void*>& openHandles()
{
    static std::set<void*> handles;
    return handles;
}

QList<QByteArray> splitList(const QByteArray& text)
{
    QList<QByteArray> out;
    for (const QString& part :
         QString::fromUtf8(text).split(QRegularExpression("[;,\\s]+"), Qt::SkipEmptyParts))
        out.append(part.toUtf8());
    return out;
}

bool bypassed(const QByteArray& host, const QByteArray& bypass)
{
    const QString name = QString::fromUtf8(host).toLower();
    for (const QByteArray& entry : splitList(bypass)) {
        if (entry == "<local>") {
            // A dotless name matches here; a dotted one moves on to the next entry, so "<local>"
            // is never treated as a wildcard pattern.
            if (!name.contains('.'))
                return true;
            continue;
        }
        const QString pattern = QRegularExpression::wildcardToRegularExpression(
            QString::fromUtf8(entry).toLower(), QRegularExpression::UnanchoredWildcardConversion);
        // The conversion leaves the pattern unanchored, so the anchors are added here to match the
        // whole name: "*.lan" covers "a.lan" but not "a.lan.net".
        if (QRegularExpression("^" + pattern + "$").match(name).hasMatch())
            return true;
    }
    return false;
}

// The server for scheme from "host:port" or "scheme=host:port ..." text.
QByteArray serverForScheme(const QByteArray& server, const QByteArray& scheme)
{
    // Without '=' the one server is used for all schemes. Otherwise the first matching entry wins:
    // "http=a:80;https=b:81" gives "b:81" for https and empty text for ftp, which proxyFor turns
    // into a direct connection.
    if (!server.contains('='))
        return server.trimmed();
    for (const QByteArray& entry : splitList(server)) {
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0 && entry.left(eq).toLower() == scheme)
            return entry.mid(eq + 1);
    }
    return {};
}

void takeOption(const INTERNET_PER_CONN_OPTIONA& option, ProxyOptions& into)
{
    switch (option.dwOption) {
    case INTERNET_PER_CONN_FLAGS:
        into.flags = option.Value.dwValue;
        break;
    case INTERNET_PER_CONN_PROXY_SERVER:
        into.server = option.Value.pszValue ? QByteArray(option.Value.pszValue) : QByteArray();
        break;
    case INTERNET_PER_CONN_PROXY_BYPASS:
        into.bypass = option.Value.pszValue ? QByteArray(option.Value.pszValue) : QByteArray();
        break;
    default:
        break;
    }
}

BOOL setPerConnectionOptions(const void* buffer, DWORD length)
{
    const auto* list = static_cast<const INTERNET_PER_CONN_OPTION_LISTA*>(buffer);
    if (!list || length < sizeof(INTERNET_PER_CONN_OPTION_LISTA) ||
        (list->dwOptionCount && !list->pOptions))
        return 0;
    // Starting from a copy of the current options means that those not in the list keep their
    // values: a list with just the flags leaves server and bypass alone.
    ProxyOptions updated = options();
    for (DWORD i = 0; i < list->dwOptionCount; ++i)
        takeOption(list->pOptions[i], updated);
    updated.set = true;
    options() = updated;
    return 1;
}

} // namespace

std::optional<QByteArray> proxyFor(const QByteArray& url)
{
    const ProxyOptions& o = options();
    if (!o.set)
        return std::nullopt;
    const net::ParsedUrl parsed = net::ParsedUrl::of(url);
    const QByteArray server = serverForScheme(o.server, parsed.scheme);
    if (!(o.flags & PROXY_TYPE_PROXY) || server.isEmpty() ||
        bypassed(parsed.shownHost().toUtf8(), o.bypass))
        return QByteArray();
    return server;
}

QByteArray bindingProxy(const QByteArray& url, const TransportSettings& settings)
{
    // When the settings bring their own proxies, the process options are not even looked up.
    return requestProxy(url, settings, settings.proxies ? std::nullopt : proxyFor(url));
}

void resetInternetOptions()
{
    options() = ProxyOptions{};
}

} // namespace korva::platform

HINTERNET InternetOpenA(const char*, DWORD, const char*, const char*, DWORD)
{
    // The one-byte allocation serves as a unique address to identify the handle; its content is
    // not used.
    void* handle = new char;
    korva::platform::openHandles().insert(handle);
    return handle;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD length)
{
    if (!handle || !korva::platform::openHandles().count(handle))
        return 0;
    if (option == INTERNET_OPTION_REFRESH)
        return 1; // bindings read the options when they start
    if (option == INTERNET_OPTION_PER_CONNECTION_OPTION)
        return korva::platform::setPerConnectionOptions(buffer, length);
    return 0;
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    // Erasing comes first and reports whether the handle was open, so a second close answers 0
    // instead of deleting twice.
    if (!handle || !korva::platform::openHandles().erase(handle))
        return 0;
    delete static_cast<char*>(handle);
    return 1;
}
