// Settings that apply to every binding the layer starts afterwards.
#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>

namespace korva::platform
{

// The certificate authorities a TLS peer is verified against; empty means the
// system's store.
QString caBundlePath();
void setCaBundlePath(const QString& path);

// Points the transfer at the proxy the process's Internet options name for
// url, or leaves libcurl's usual proxy environment variables in charge while
// no option has been set.
void applyProxySettings(CURL* easy, const QByteArray& url);

} // namespace korva::platform
