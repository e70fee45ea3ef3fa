#pragma once

#include "childprocess.h"

#include <QString>
#include <QTemporaryDir>

namespace korva::test
{

// A real HTTP proxy (tinyproxy) on a free loopback port for the life of the
// object. It adds an "X-Tinyproxy" header to every request it forwards and
// logs each connection, so a test can tell that a request went through it.
class TinyproxyServer
{
public:
    // With basicAuth ("user password"), it answers requests without those
    // Basic credentials with 407.
    explicit TinyproxyServer(const QString& basicAuth = {});
    ~TinyproxyServer();

    TinyproxyServer(const TinyproxyServer&) = delete;
    TinyproxyServer& operator=(const TinyproxyServer&) = delete;

    bool ok() const;
    QString errorString() const;
    quint16 port() const;
    // "127.0.0.1:PORT", as a proxy setting names it.
    QString address() const;
    // The proxy's log so far.
    QByteArray log() const;

private:
    bool tryStart(quint16 port);

    QString basicAuth_;
    QTemporaryDir dir_;
    ChildProcess process_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace korva::test
