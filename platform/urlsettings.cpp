/*
 * Keeps the process's network settings as one shared, constant value and gives access to its
 * fields. Getters read the current value; field setters go through change(), which copies it
 * whole, edits the copy and then swaps the pointer. Whoever took the earlier pointer goes on
 * seeing the earlier value. Numeric setters bring their input into range before storing it.
 */
#include "urlsettings.h"

#include "httpextras.h"
#include "internetoptions.h"
#include "refcounted.h"
#include "transportsettings.h"
#include "urlmon.h"

namespace korva::platform
{

namespace
{

// Returned by reference so that change() and setCurrentNetSettings() can replace the pointer. It
// is never null, which is why the getters dereference it unchecked.
net::NetSettingsPtr& current()
{
    static net::NetSettingsPtr settings = std::make_shared<const net::NetSettings>();
    return settings;
}

// Makes the process's settings a changed copy of what they are.
template <typename Change> void change(Change&& apply)
{
    // The edit is made on a private copy because bindings may still hold the current value;
    // changing that in place would alter their settings midway.
    auto next = std::make_shared<net::NetSettings>(*current());
    apply(*next);
    current() = std::move(next);
}

} // namespace

net::NetSettingsPtr currentNetSettings()
{
    return current();
}

net::NetSettingsPtr netSettingsFor(IUnknown* callback)
{
    net::NetSettingsPtr own;
    // A callback without IBindNetSettings, a failed call and a successful call that hands over
    // null all end with the process's settings. The reset drops whatever a failed call may have
    // left behind. Settings are taken whole, not merged field by field.
    if (auto source = queryInterface<IBindNetSettings>(callback, IID_IBindNetSettings);
        source && FAILED(source->GetNetSettings(&own)))
        own.reset();
    return own ? own : current();
}

void setCurrentNetSettings(net::NetSettingsPtr settings)
{
    // Null restores the defaults and keeps current() from ever being empty.
    current() = settings ? std::move(settings) : std::make_shared<const net::NetSettings>();
}

QString caBundlePath()
{
    return current()->caBundlePath;
}

void setCaBundlePath(const QString& path)
{
    change([&](net::NetSettings& s) { s.caBundlePath = path; });
}

void applyProxySettings(CURL* easy, const QByteArray& url)
{
    // An empty text turns the proxy off, the environment's included.
    if (const auto proxy = proxyFor(url))
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy->constData());
}

LocationConverter locationConverter()
{
    return current()->locationConverter;
}

void setLocationConverter(LocationConverter convert)
{
    // change() runs the lambda once, so the parameter can be moved out of it.
    change([&](net::NetSettings& s) { s.locationConverter = std::move(convert); });
}

void setHttpExtras(const HttpExtras& extras)
{
    change([&](net::NetSettings& s) { s.httpExtras = extras; });
}

HttpExtras httpExtras()
{
    return current()->httpExtras;
}

TransportSettings transportSettings()
{
    return current()->transport;
}

void setTransportSettings(const TransportSettings& settings)
{
    change([&](net::NetSettings& s) { s.transport = settings; });
}

} // namespace korva::platform

using korva::platform::change;
using korva::platform::current;

int receiveTimeoutMs()
{
    return current()->receiveTimeoutMs;
}

void setReceiveTimeoutMs(int ms)
{
    change([&](korva::net::NetSettings& s) {
        // Zero and negative values select the default: 5000 is stored as 5000, -1 as
        // defaultReceiveTimeoutMs.
        s.receiveTimeoutMs = ms > 0 ? ms : korva::net::NetSettings::defaultReceiveTimeoutMs;
    });
}

int connectTimeoutMs()
{
    // Gives the value NetSettings works out, not the raw field that setConnectTimeoutMs() writes.
    return current()->effectiveConnectTimeoutMs();
}

void setConnectTimeoutMs(int ms)
{
    // A negative timeout is stored as 0.
    change([&](korva::net::NetSettings& s) { s.connectTimeoutMs = qMax(0, ms); });
}

qint64 receiveRateLimit()
{
    return current()->receiveRateLimit;
}

void setReceiveRateLimit(qint64 bytesPerSecond)
{
    // qMax is given its type explicitly so that the literal 0 is compared as a qint64, like the
    // rate.
    change(
        [&](korva::net::NetSettings& s) { s.receiveRateLimit = qMax<qint64>(0, bytesPerSecond); });
}

int maxRedirects()
{
    return current()->maxRedirects;
}

void setMaxRedirects(int count)
{
    change([&](korva::net::NetSettings& s) { s.maxRedirects = qMax(0, count); });
}

bool ftpActiveMode()
{
    return current()->ftpActiveMode;
}

void setFtpActiveMode(bool active)
{
    change([&](korva::net::NetSettings& s) { s.ftpActiveMode = active; });
}

bool ftpWholePaths()
{
    return current()->ftpWholePaths;
}

void setFtpWholePaths(bool wholePaths)
{
    change([&](korva::net::NetSettings& s) { s.ftpWholePaths = wholePaths; });
}

bool traceRequestHeads()
{
    return current()->traceRequestHeads;
}

void setTraceRequestHeads(bool exact)
{
    change([&](korva::net::NetSettings& s) { s.traceRequestHeads = exact; });
}
