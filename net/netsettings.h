// What one run of a program shares among its requests: time-outs, the rate
// limit, redirects, FTP modes, TLS and proxies, and what every HTTP request
// carries. A request takes its settings as a value (through NetSettingsPtr)
// when it starts; nothing here is a process global. A program that never sets
// any gets these defaults, which are what a fresh process had before.
#pragma once

#include "httpextras.h"
#include "transportsettings.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace korva::net
{

// What a redirect's Location becomes before it is resolved against the
// address it answers: a program that knows the encoding of the servers'
// addresses turns their bytes outside ASCII into escaped UTF-8 there. None
// takes the Location as it is.
using LocationConverter = std::function<QByteArray(const QByteArray& location)>;

struct NetSettings {
    static constexpr int defaultReceiveTimeoutMs = 5 * 60 * 1000;

    // How long a connection may receive nothing before the request ends with
    // a time-out.
    int receiveTimeoutMs = defaultReceiveTimeoutMs;
    // How long finding the host and connecting may take; 0: as long as
    // receiveTimeoutMs.
    int connectTimeoutMs = 0;
    // The most bytes per second one request receives; 0: no limit.
    qint64 receiveRateLimit = 0;
    // Redirects one request follows before it fails.
    int maxRedirects = 20;
    // FTP data connections in active mode (PORT/EPRT) rather than passive.
    bool ftpActiveMode = false;
    // FTP files asked for by their whole path (RETR dir/file) rather than by
    // entering each folder first.
    bool ftpWholePaths = false;
    // A head trace is given the request head exactly as libcurl sent it (read
    // from its debug output, a cost on every transfer).
    bool traceRequestHeads = false;
    // The certificate authorities a TLS peer is verified against; empty: the
    // system's store.
    QString caBundlePath;
    LocationConverter locationConverter;
    // What every HTTP request adds (Referer, encodings, early Basic, cookies).
    platform::HttpExtras httpExtras;
    // TLS, HSTS and proxy rules.
    platform::TransportSettings transport;

    // The connect time-out a request applies.
    int effectiveConnectTimeoutMs() const
    {
        return connectTimeoutMs > 0 ? connectTimeoutMs : receiveTimeoutMs;
    }
};

// Settings are handed over shared and never changed once handed: a change
// makes a new value, so that requests already started keep theirs.
using NetSettingsPtr = std::shared_ptr<const NetSettings>;

} // namespace korva::net
