// A cookie jar: a libcurl share of cookies from which every request handed it
// sends what applies and into which it keeps what it is given, and the port
// each host was last asked on (libcurl keeps none with a cookie). One program
// run has one; the process's is what settings hold unless given another.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <curl/curl.h>
#include <memory>

namespace korva::platform
{

class CookieJar
{
public:
    // The process's jar. It lives until the process ends: a request handle may
    // still hold it while statics are destroyed.
    static std::shared_ptr<CookieJar> process();

    CookieJar() = default;
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // The share a request sets (CURLOPT_SHARE), made at the first call; null
    // when it cannot be made. Everything runs on one thread, so the share needs
    // no lock functions.
    CURLSH* share();

    // The jar's cookies in libcurl's Netscape lines (CURLINFO_COOKIELIST).
    QByteArrayList cookies();
    // Adds cookies, each a libcurl Netscape line or a "Set-Cookie:" line;
    // false when the jar could not be made.
    bool add(const QByteArrayList& lines);

    // A request went to host (lower case) on port.
    void noteRequest(const QByteArray& host, int port)
    {
        ports_.insert(host, port);
    }
    // The port each host was last asked on.
    QHash<QByteArray, int> requestedPorts() const
    {
        return ports_;
    }

private:
    CURLSH* share_ = nullptr;
    bool made_ = false;
    QHash<QByteArray, int> ports_;
};

} // namespace korva::platform
