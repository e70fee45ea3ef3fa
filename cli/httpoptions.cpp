/*
 * Turns the command line's HTTP options into the extras the run's requests carry, and moves
 * cookies between files and the run's jar. The constructor fills the extras and, when cookies are
 * on, loads the cookie file into the new jar; saveCookies() later writes out what the jar then
 * holds. Ports read at loading are kept beside the jar, because saving needs them together with
 * those the jar saw requested.
 */
#include "httpoptions.h"

#include "cookiesfile.h"
#include "failuretexts.h"
#include "httpextras.h"
#include "netrc.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace korva::cli
{

namespace
{

// wget's credentials for an HTTP host: what the caller gave (--http-user or
// --user, for the address's own origin alone), then ~/.netrc for what is
// still missing; none without a password. The file is read the first time a
// server asks.
platform::CredentialsCompleter credentialsFor(const GetOptions& options)
{
    // Shared, so that copies of the callback use one cache. The optional tells "not read yet" from
    // "read, no entries": a missing file is stored as the parse of empty text and not tried again.
    auto entries = std::make_shared<std::optional<QList<NetrcEntry>>>();
    return [netrc = options.netrc, entries](const QByteArray& host, QByteArray& user,
                                            QByteArray& password) {
        if (netrc) {
            if (!*entries) {
                QFile file(QDir::home().filePath(QStringLiteral(".netrc")));
                *entries =
                    parseNetrc(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            }
            completeFromNetrc(**entries, host, user, password);
        }
        // wget answers only with both.
        if (password.isEmpty())
            user.clear();
    };
}

} // namespace

HttpOptions::HttpOptions(const GetOptions& options, std::FILE* messages)
    : options_(options), messages_(messages)
{
    extras_.referer = options.referer.toUtf8();
    // "none" still says so, as wget does; gzip is asked for and decoded otherwise.
    const bool compressed =
        options.compression.compare(QStringLiteral("none"), Qt::CaseInsensitive) != 0;
    extras_.acceptEncoding = compressed ? "gzip" : "identity";
    extras_.decodeBodies = compressed;
    extras_.basicWithoutChallenge = options.authNoChallenge;
    extras_.completeCredentials = credentialsFor(options);
    extras_.cookies = options.cookies;
    // The jar must exist before loadCookies(), which adds to it. It is made even with cookies off,
    // when it is neither loaded nor saved.
    extras_.cookieJar = std::make_shared<platform::CookieJar>();
    if (options.cookies && !options.loadCookies.isEmpty())
        loadCookies();
}

void HttpOptions::loadCookies()
{
    QFile file(options_.loadCookies);
    if (!file.open(QIODevice::ReadOnly)) {
        report(options_.loadCookies);
        return;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArrayList lines;
    while (!file.atEnd()) {
        const std::optional<LoadedCookie> cookie = cookieFromFileLine(file.readLine(), now);
        if (!cookie)
            continue;
        lines.append(cookie->jarLine);
        // A later line with the same key replaces the port of an earlier one.
        loadedPorts_.insert(cookie->key, cookie->port);
    }
    extras_.cookieJar->add(lines);
}

void HttpOptions::saveCookies() const
{
    if (!options_.cookies || options_.saveCookies.isEmpty())
        return;
    const CookiePorts ports{loadedPorts_, extras_.cookieJar->requestedPorts()};
    const QByteArray text =
        cookieFileText(extras_.cookieJar->cookies(), ports, options_.keepSessionCookies,
                       QDateTime::currentDateTime());
    QFile file(options_.saveCookies);
    // The flush brings out a write error, such as a full disk, while it can still be reported. The
    // first step to fail ends the chain, so errno is still that step's when report() reads it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush())
        report(options_.saveCookies);
}

void HttpOptions::report(const QString& path) const
{
    // Copied first, since the calls below may change errno.
    const int error = errno;
    if (options_.quiet)
        return;
    const QByteArray line = QStringLiteral("Cannot open cookies file \u2018%1\u2019: %2\n")
                                .arg(path, errnoText(error))
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), messages_);
}

} // namespace korva::cli
