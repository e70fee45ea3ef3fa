/*
 * Runs a real nginx over a folder for the life of one object. The constructor takes rounds: each
 * picks a free port, writes a configuration into the temporary prefix, starts the process and
 * waits for the port to answer. port_ is set only when a round succeeds, so it also serves as the
 * success flag behind ok(), while error_ holds the reason of the latest failed round. The logs
 * that the path methods name lie in the same prefix and vanish with the object.
 */
#include "nginxserver.h"

#include "freeport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace korva::test
{
namespace
{

constexpr int startTimeoutMs = 10000;
constexpr int startAttempts = 5;

// One process (no master), in the foreground, everything it writes inside the prefix
// (%1). 'user root' because tests run as root and the temporary folders are private.
const char* const configurationTemplate = R"(daemon off;
master_process off;
user root;
worker_processes 1;
pid "%1/nginx.pid";
error_log "%1/error.log" notice;
events { worker_connections 256; }
http {
    log_format ranges '$request $status $body_bytes_sent "$http_range" "$http_user_agent"';
    access_log "%1/access.log" ranges;
    client_body_temp_path "%1/client_body";
    proxy_temp_path "%1/proxy";
    fastcgi_temp_path "%1/fastcgi";
    uwsgi_temp_path "%1/uwsgi";
    scgi_temp_path "%1/scgi";
    types { text/plain txt; text/html html; application/octet-stream bin; }
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 60s;
    server {
        listen 127.0.0.1:%2;
        server_name localhost;
        root "%3";
        location / { }
        # The same files at a rate of 4 MiB/s for each connection.
        location /limited/ { alias "%3/"; limit_rate 4m; }
    }
}
)";

QByteArray configuration(const QString& prefix, const QString& root, quint16 port)
{
    // Each arg() fills every place of the lowest-numbered marker left, so the calls must stay in
    // the order prefix, port, root.
    return QString::fromLatin1(configurationTemplate).arg(prefix).arg(port).arg(root).toUtf8();
}

QString tail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Only the last 2000 bytes are kept, where the reason for a failed start is likely to stand.
    return QString::fromUtf8(file.readAll().right(2000));
}

} // namespace

NginxServer::NginxServer(const QString& rootDir)
    : prefix_(QDir::tempPath() + QStringLiteral("/korva-nginx-XXXXXX"))
{
    if (!prefix_.isValid()) {
        error_ = QStringLiteral("cannot create a temporary prefix folder");
    }
    // The free port may be taken by someone else before nginx binds it: try again.
    for (int attempt = 0; prefix_.isValid() && attempt < startAttempts; ++attempt) {
        // The path must be absolute: nginx would resolve a relative root against its own prefix.
        if (tryStart(QDir(rootDir).absolutePath(), findFreePort())) {
            error_.clear();
            return;
        }
    }
    // This marks the test as failed but does not end it, so the test goes on with an object whose
    // port() is 0.
    ADD_FAILURE() << "nginx could not start: " << error_.toStdString();
}

NginxServer::~NginxServer()
{
    // Members are destroyed after this body, so nginx is stopped while its prefix folder still
    // exists.
    process_.stop();
}

bool NginxServer::tryStart(const QString& rootDir, quint16 port)
{
    const QString configPath = prefix_.filePath(QStringLiteral("nginx.conf"));
    QFile config(configPath);
    if (port == 0 || !config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write(configuration(prefix_.path(), rootDir, port)) < 0) {
        error_ = QStringLiteral("cannot find a free port or write %1").arg(configPath);
        return false;
    }
    // Closing flushes QFile's buffer; without it nginx could read an empty or partial
    // configuration.
    config.close();
    process_.stop();
    // -e: the error log to use before the configuration is read.
    const QStringList arguments = {"-p", prefix_.path() + "/", "-c", configPath,
                                   "-e", errorLogPath()};
    if (!process_.start(QStringLiteral("/usr/sbin/nginx"), arguments,
                        prefix_.filePath(QStringLiteral("stderr.log")), false, &error_)) {
        return false;
    }
    if (!process_.waitForPort(port, startTimeoutMs)) {
        process_.stop();
        // The two-value arg() fills %2 and %3 in one pass, so a percent sign in the log text is
        // not taken for a marker.
        error_ = QStringLiteral("nginx on port %1 %2; error log: %3")
                     .arg(port)
                     .arg(process_.exitDescription(), tail(errorLogPath()));
        return false;
    }
    port_ = port;
    return true;
}

bool NginxServer::ok() const
{
    return port_ != 0;
}

QString NginxServer::errorString() const
{
    return error_;
}

quint16 NginxServer::port() const
{
    return port_;
}

QString NginxServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_) +
           (path.startsWith(QLatin1Char('/')) ? path.mid(1) : path);
}

QString NginxServer::errorLogPath() const
{
    return prefix_.filePath(QStringLiteral("error.log"));
}

QString NginxServer::accessLogPath() const
{
    return prefix_.filePath(QStringLiteral("access.log"));
}

} // namespace korva::test
