// Settings that apply to every binding the layer starts afterwards: the
// process's NetSettings, which a binding takes when it is made unless its
// caller hands it settings of its own. Each setter makes a new value, so a
// binding already made keeps the settings it took.
#pragma once

#include "com.h"
#include "netsettings.h"

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <functional>

namespace korva::platform
{

// The settings a binding made now takes when its caller hands none.
net::NetSettingsPtr currentNetSettings();
// The settings a binding made now for callback takes: those it hands through
// IBindNetSettings, else currentNetSettings().
net::NetSettingsPtr netSettingsFor(IUnknown* callback);
void setCurrentNetSettings(net::NetSettingsPtr settings);

// The certificate authorities a TLS peer is verified against; empty means the
// system's store.
QString caBundlePath();
void setCaBundlePath(const QString& path);

// Points the transfer at the proxy the process's Internet options name for
// url, or leaves libcurl's usual proxy environment variables in charge while
// no option has been set.
void applyProxySettings(CURL* easy, const QByteArray& url);

using LocationConverter = net::LocationConverter;
// A copy: a later setter replaces the value it was read from.
LocationConverter locationConverter();
void setLocationConverter(LocationConverter convert);

} // namespace korva::platform
