// korvalink-get's TLS, HSTS and proxy options, turned into the settings every
// request of the run takes, and the run's HSTS database read at the start and
// written back at the end.
#pragma once

#include "getoptions.h"
#include "transportsettings.h"

#include <QProcessEnvironment>
#include <cstdio>

namespace korva::cli
{

// The settings options give in environment: SSL_CERT_FILE and SSL_CERT_DIR
// where --ca-certificate and --ca-directory are not given; http_proxy,
// https_proxy, ftp_proxy and no_proxy (lower case only) where the startup
// files do not name them; none of them with --no-proxy, and our own --proxy
// left to the component.
platform::TransportSettings transportSettingsFor(const GetOptions& options,
                                                 const QProcessEnvironment& environment);

// The HSTS database: --hsts-file's, else .wget-hsts in the home folder; empty
// with --no-hsts.
QString hstsFilePath(const GetOptions& options, const QProcessEnvironment& environment);

// The transport settings of one run, from its making to its end.
class TransportOptions
{
public:
    // Makes the settings and reads the HSTS database into the run's own store.
    // A database that is no regular file, or that anyone may write, turns HSTS
    // off, saying so on messages unless options are quiet.
    TransportOptions(
        const GetOptions& options, std::FILE* messages,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // Writes the HSTS database when a request changed a policy.
    ~TransportOptions();

    TransportOptions(const TransportOptions&) = delete;
    TransportOptions& operator=(const TransportOptions&) = delete;

    // What the run's requests take, its HSTS store included.
    const platform::TransportSettings& settings() const
    {
        return settings_;
    }

private:
    QString hstsPath_; // empty when HSTS is off
    platform::TransportSettings settings_;
};

} // namespace korva::cli
