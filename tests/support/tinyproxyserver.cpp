/*
 * Runs a tinyproxy process on a loopback port for the life of one object. The constructor makes up
 * to five attempts, each with a new port and a rewritten configuration, and fails the current test
 * if none succeeds. port_ stays 0 until an attempt has worked.
 */
#include "tinyproxyserver.h"

#include "freeport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korva::test
{
namespace
{

constexpr int startTimeoutMs = 10000;
constexpr int startAttempts = 5;

const char* const configurationTemplate = R"(Port %1
Listen 127.0.0.1
Timeout 600
LogFile "%2/tinyproxy.log"
LogLevel Connect
MaxClients 100
Allow 127.0.0.1
XTinyproxy Yes
)";

} // namespace

TinyproxyServer::TinyproxyServer(const QString& basicAuth) : basicAuth_(basicAuth)
{
    if (!dir_.isValid())
        error_ = QStringLiteral("cannot create a temporary folder");
    // Another process can take the free port before tinyproxy binds it, hence the new port for
    // each attempt.
    for (int attempt = 0; dir_.isValid() && attempt < startAttempts; ++attempt) {
        if (tryStart(findFreePort())) {
            error_.clear();
            return;
        }
    }
    ADD_FAILURE() << "tinyproxy could not start: " << error_.toStdString();
}

TinyproxyServer::~TinyproxyServer()
{
    process_.stop();
}

bool TinyproxyServer::tryStart(quint16 port)
{
    const QString conf = dir_.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(conf);
    // WriteOnly alone empties an existing file, so nothing of an earlier attempt's configuration
    // remains.
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write ") + conf;
        return false;
    }
    file.write(QString::fromLatin1(configurationTemplate).arg(port).arg(dir_.path()).toUtf8());
    // The template ends with a line break, so this directive starts on a line of its own.
    if (!basicAuth_.isEmpty())
        file.write(QStringLiteral("BasicAuth %1\n").arg(basicAuth_).toUtf8());
    file.close();
    // -d keeps tinyproxy in the foreground, so process_ holds the proxy itself and can stop it.
    if (!process_.start(QStringLiteral("/usr/bin/tinyproxy"), {"-d", "-c", conf},
                        dir_.filePath(QStringLiteral("stderr.log")), false, &error_))
        return false;
    if (!process_.waitForPort(port, startTimeoutMs)) {
        // The description is taken before stop(), so it tells the state found when the wait
        // failed.
        error_ =
            QStringLiteral("no answer on port %1: %2").arg(port).arg(process_.exitDescription());
        process_.stop();
        return false;
    }
    port_ = port;
    return true;
}

bool TinyproxyServer::ok() const
{
    // This also turns false if the proxy exits later, while port() keeps its number.
    return port_ != 0 && process_.isRunning();
}

QString TinyproxyServer::errorString() const
{
    return error_;
}

quint16 TinyproxyServer::port() const
{
    return port_;
}

QString TinyproxyServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QByteArray TinyproxyServer::log() const
{
    QFile file(dir_.filePath(QStringLiteral("tinyproxy.log")));
    // A log that cannot be opened gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace korva::test
