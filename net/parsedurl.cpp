#include "parsedurl.h"

#include <QUrl>
#include <curl/curl.h>
#include <memory>

namespace korva::net
{

namespace
{

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// As a request's CURLOPT_URL is read.
constexpr unsigned int readFlags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;

// libcurl gives a host in ACE since 7.88; an older one gives hosts as written.
#ifdef CURLU_PUNYCODE
constexpr unsigned int aceFlag = CURLU_PUNYCODE;
#else
constexpr unsigned int aceFlag = 0;
#endif

bool readPart(CURLU* url, CURLUPart part, unsigned int flags, QByteArray& out)
{
    char* text = nullptr;
    const bool read = curl_url_get(url, part, &text, flags) == CURLUE_OK && text;
    if (read)
        out = text;
    curl_free(text);
    return read;
}

// In its ACE form where libcurl makes one; as written where it cannot.
bool readAcePart(CURLU* url, CURLUPart part, QByteArray& out)
{
    return (aceFlag && readPart(url, part, aceFlag, out)) || readPart(url, part, 0, out);
}

QByteArray hostOf(CURLU* url)
{
    QByteArray host;
    if (!readAcePart(url, CURLUPART_HOST, host))
        return {};
    host = host.toLower();
    // libcurl keeps an IPv6 literal's zone apart from its host.
    QByteArray zone;
    if (host.endsWith(']') && readPart(url, CURLUPART_ZONEID, 0, zone))
        host.insert(host.size() - 1, "%25" + zone);
    return host;
}

QByteArray userInfoOf(CURLU* url)
{
    QByteArray user;
    QByteArray password;
    const bool hasUser = readPart(url, CURLUPART_USER, 0, user);
    if (readPart(url, CURLUPART_PASSWORD, 0, password))
        return user + ':' + password;
    return hasUser ? user : QByteArray();
}

ParsedUrl partsOf(CURLU* u)
{
    ParsedUrl parsed;
    QByteArray port;
    if (!readPart(u, CURLUPART_SCHEME, 0, parsed.scheme))
        return parsed;
    parsed.scheme = parsed.scheme.toLower();
    parsed.host = hostOf(u);
    if (readPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT, port))
        parsed.port = port.toInt();
    parsed.userInfo = userInfoOf(u);
    parsed.valid = true;
    return parsed;
}

// Each check of a request reads its address again, and a parse costs as much
// as several copies: the last address read on this thread and its parts are
// kept for the next (a copy shares their texts).
struct LastParse {
    QByteArray url;
    ParsedUrl parsed;
};

LastParse& lastParse()
{
    thread_local LastParse last;
    return last;
}

} // namespace

ParsedUrl ParsedUrl::of(const QByteArray& url)
{
    LastParse& last = lastParse();
    if (last.url.isNull() || url != last.url) {
        last.parsed = parse(url);
        last.url = url;
    }
    return last.parsed;
}

int ParsedUrl::check(const QByteArray& url)
{
    UrlHandle handle(curl_url(), &curl_url_cleanup);
    CURLU* u = handle.get();
    if (!u)
        return CURLUE_OUT_OF_MEMORY;
    const CURLUcode code = curl_url_set(u, CURLUPART_URL, url.constData(), 0);
    LastParse& last = lastParse();
    if (code == CURLUE_OK && (last.url.isNull() || url != last.url)) {
        last.parsed = partsOf(u);
        last.url = url;
    }
    return code;
}

ParsedUrl ParsedUrl::parse(const QByteArray& url)
{
    UrlHandle handle(curl_url(), &curl_url_cleanup);
    CURLU* u = handle.get();
    if (!u || url.isEmpty() ||
        curl_url_set(u, CURLUPART_URL, url.constData(), readFlags) != CURLUE_OK)
        return {};
    return partsOf(u);
}

QByteArray ParsedUrl::withoutCredentials(const QByteArray& url)
{
    UrlHandle handle(curl_url(), &curl_url_cleanup);
    CURLU* u = handle.get();
    QByteArray text;
    if (!u || url.isEmpty() ||
        curl_url_set(u, CURLUPART_URL, url.constData(), readFlags) != CURLUE_OK)
        return text;
    curl_url_set(u, CURLUPART_USER, nullptr, 0);
    curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
    readAcePart(u, CURLUPART_URL, text);
    return text;
}

QByteArray ParsedUrl::hostName() const
{
    if (host.startsWith('[') && host.endsWith(']'))
        return host.mid(1, host.size() - 2);
    return host;
}

QString ParsedUrl::shownHost() const
{
    if (host.startsWith('['))
        return QString::fromUtf8(QByteArray::fromPercentEncoding(hostName()));
    const QString shown = QUrl::fromAce(host);
    return shown.isEmpty() ? QString::fromUtf8(host) : shown;
}

} // namespace korva::net
