#pragma once

#include "childprocess.h"

#include <QString>
#include <QTemporaryDir>

namespace korva::test
{

// nginx serving a folder as static files on 127.0.0.1, for tests that need a real
// server: large files, sendfile, nginx's own Range and keep-alive handling.
// Under /limited/ the same files come at 4 MiB/s for each connection. Each line
// of the access log: request line, status, body bytes, "Range", "User-Agent".
// The configuration, pid file and logs live in a temporary prefix of its own.
class NginxServer
{
public:
    // Starts nginx over rootDir (which must outlive the server) and waits up to 10 s
    // until it accepts connections. If it cannot start, the current test fails with
    // the reason and ok() is false.
    explicit NginxServer(const QString& rootDir);
    // Stops nginx and waits for it.
    ~NginxServer();

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool ok() const;
    // Why it could not start; empty when ok().
    QString errorString() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT/path"; a leading '/' in path is optional.
    QString url(const QString& path = QString()) const;
    // nginx's error and access logs, for a failing test's message.
    QString errorLogPath() const;
    QString accessLogPath() const;

private:
    bool tryStart(const QString& rootDir, quint16 port);

    QTemporaryDir prefix_;
    ChildProcess process_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace korva::test
