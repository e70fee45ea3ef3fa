// korvalink-get's HTTP options as the extras its requests carry: Referer,
// compression, credentials (--http-user, ~/.netrc, --auth-no-challenge) and
// the run's cookie jar, read from --load-cookies and written to --save-cookies.
#pragma once

#include "getoptions.h"
#include "httpextras.h"

#include <QByteArray>
#include <QHash>
#include <cstdio>

namespace korva::cli
{

class HttpOptions
{
public:
    // Makes the HTTP extras of the run, with a cookie jar of its own, and
    // fills the jar from --load-cookies; a file that cannot be read is
    // reported to messages.
    HttpOptions(const GetOptions& options, std::FILE* messages);
    HttpOptions(const HttpOptions&) = delete;
    HttpOptions& operator=(const HttpOptions&) = delete;

    // What the run's HTTP requests carry, its cookie jar included.
    const platform::HttpExtras& extras() const
    {
        return extras_;
    }
    // Writes the jar to --save-cookies, once, when the run is over.
    void saveCookies() const;

private:
    void loadCookies();
    void report(const QString& path) const;

    GetOptions options_;
    std::FILE* messages_;
    platform::HttpExtras extras_;
    QHash<QByteArray, QByteArray> loadedPorts_;
};

} // namespace korva::cli
