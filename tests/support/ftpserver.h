#pragma once

#include "childprocess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korva::test
{

// An FTP server (a small Python program, ftpserver.py) serving a folder read-only on
// 127.0.0.1: to anonymous users and to user() with password(); other logins get 530.
// Passive data connections use ports in [firstPassivePort, lastPassivePort], which
// lie below the system's range of ephemeral ports.
class FtpServer
{
public:
    static constexpr quint16 firstPassivePort = 30000;
    static constexpr quint16 lastPassivePort = 30999;

    enum class Passive {
        Offered, // PASV and EPSV open data connections
        Refused, // PASV and EPSV are answered with 500
    };
    enum class Rest {
        Offered, // REST starts a transfer midway
        Refused, // REST is answered with 502
    };
    enum class Folders {
        Entered, // CWD enters folders
        Refused, // every CWD is answered with 550; whole paths still serve
    };

    // Starts the server over rootDir (which must outlive it) and waits up to 10 s until
    // it accepts connections. If it cannot start, the current test fails with the
    // reason and ok() is false.
    explicit FtpServer(const QString& rootDir, Passive passive = Passive::Offered,
                       Folders folders = Folders::Entered, Rest rest = Rest::Offered);
    // Stops the server and waits for it.
    ~FtpServer();

    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool ok() const;
    // Why it could not start; empty when ok().
    QString errorString() const;
    quint16 port() const;
    // "ftp://127.0.0.1:PORT/path" (anonymous); a leading '/' in path is optional.
    QString url(const QString& path = QString()) const;
    // "ftp://user:password@127.0.0.1:PORT/path", user and password percent-encoded.
    QString userUrl(const QString& path, const QString& name = user(),
                    const QString& secret = password()) const;

    // The commands the server has received so far, one a line in the order
    // they came (PASS's argument hidden), from every connection.
    QStringList commands() const;
    // Whether a data connection was asked for in passive mode (PASV, EPSV),
    // and in active mode (PORT, EPRT).
    bool askedPassive() const;
    bool askedActive() const;

    // The account with read access besides anonymous.
    static QString user();
    static QString password();

private:
    QTemporaryDir logDir_;
    ChildProcess process_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace korva::test
