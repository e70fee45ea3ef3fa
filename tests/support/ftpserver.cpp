/*
 * Runs a Python FTP server script as a child process and gives tests its address and the commands
 * it received. The constructor turns the options into script arguments, starts the script and
 * reads the port from the first line it prints. A port of 0 is the one mark of failure, which ok()
 * reports and errorString() explains. The script logs into a temporary folder, and the questions
 * about passive or active mode are answered from the command log there.
 */
#include "ftpserver.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace korva::test
{
namespace
{

constexpr int startTimeoutMs = 10000;

// The URLs built below already end in a slash, so one leading slash is dropped: "/a.txt" and
// "a.txt" give the same address.
QString pathPart(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

QString readLog(const QString& path)
{
    QFile file(path);
    // Only the last 2000 bytes, to keep the failure message short; a log that cannot be opened
    // gives an empty text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000))
                                          : QString();
}

} // namespace

FtpServer::FtpServer(const QString& rootDir, Passive passive, Folders folders, Rest rest)
    : logDir_(QDir::tempPath() + QStringLiteral("/korva-ftp-XXXXXX"))
{
    const QString logPath = logDir_.filePath(QStringLiteral("ftpserver.log"));
    // The folder is made absolute, so it does not depend on the directory the script runs in.
    QStringList arguments = {QStringLiteral(KORVA_TEST_SUPPORT_DIR "/ftpserver.py"),
                             QDir(rootDir).absolutePath(), QString::number(firstPassivePort),
                             QString::number(lastPassivePort)};
    if (passive == Passive::Refused)
        arguments << QStringLiteral("--no-passive");
    if (rest == Rest::Refused)
        arguments << QStringLiteral("--no-rest");
    if (folders == Folders::Refused)
        arguments << QStringLiteral("--no-cwd");
    arguments << QStringLiteral("--commands") << logDir_.filePath(QStringLiteral("commands.log"));
    // Checked before the start, as the script's log and command file both go into this folder.
    if (!logDir_.isValid()) {
        error_ = QStringLiteral("cannot create a temporary folder for the log");
    } else if (process_.start(QStringLiteral("/usr/bin/python3"), arguments, logPath, true,
                              &error_)) {
        // The program binds its port before printing it, so it is ready once read.
        const QByteArray line = process_.readLine(startTimeoutMs).trimmed();
        // "PORT 2121" gives 2121. A timeout, another line or a number that does not fit in 16 bits
        // leaves the port at 0, and all are handled as one failure below.
        if (line.startsWith("PORT ")) {
            port_ = line.mid(5).toUShort();
        }
        if (port_ == 0) {
            // Stopped first, so that the description tells how the script ended and not that it is
            // still running.
            process_.stop();
            error_ = QStringLiteral("ftpserver.py %1; log: %2")
                         .arg(process_.exitDescription(), readLog(logPath));
        }
    }
    if (port_ == 0) {
        // Marks the test as failed but does not end it, so a test should check ok() before it uses
        // the server.
        ADD_FAILURE() << "FTP server could not start: " << error_.toStdString();
    }
}

FtpServer::~FtpServer()
{
    // Runs before any member is destroyed, so the script has ended while its log folder still
    // exists.
    process_.stop();
}

bool FtpServer::ok() const
{
    return port_ != 0;
}

QString FtpServer::errorString() const
{
    return error_;
}

quint16 FtpServer::port() const
{
    return port_;
}

// Reads the log anew on each call, so the list grows as the script writes; it is empty while there
// is no file.
QStringList FtpServer::commands() const
{
    QFile file(logDir_.filePath(QStringLiteral("commands.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace
{

bool anyStartsWith(const QStringList& commands, const char* first, const char* second)
{
    for (const QString& command : commands)
        if (command.startsWith(QLatin1String(first)) || command.startsWith(QLatin1String(second)))
            return true;
    return false;
}

} // namespace

bool FtpServer::askedPassive() const
{
    // Either the older command or its extended form counts, since a client may use one or the
    // other.
    return anyStartsWith(commands(), "PASV", "EPSV");
}

bool FtpServer::askedActive() const
{
    return anyStartsWith(commands(), "PORT", "EPRT");
}

QString FtpServer::url(const QString& path) const
{
    return QStringLiteral("ftp://127.0.0.1:%1/").arg(port_) + pathPart(path);
}

QString FtpServer::userUrl(const QString& path, const QString& name, const QString& secret) const
{
    const auto encode = [](const QString& text) {
        return QString::fromUtf8(QUrl::toPercentEncoding(text));
    };
    return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/")
               .arg(encode(name), encode(secret))
               .arg(port_) +
           pathPart(path);
}

QString FtpServer::user()
{
    return QStringLiteral("korva");
}

QString FtpServer::password()
{
    return QStringLiteral("secret");
}

} // namespace korva::test
