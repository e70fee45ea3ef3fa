// Settings that apply to every binding the layer starts afterwards.
#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <functional>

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

// What a redirect's Location becomes before it is resolved against the
// address it answers: a program that knows the encoding of the servers'
// addresses turns their bytes outside ASCII into escaped UTF-8 there. None
// (the default) takes the Location as it is.
using LocationConverter = std::function<QByteArray(const QByteArray& location)>;
const LocationConverter& locationConverter();
void setLocationConverter(LocationConverter convert);

} // namespace korva::platform
