#include "urlsettings.h"

#include "internetoptions.h"
#include "urlmon.h"

namespace korva::platform
{

namespace
{
constexpr int defaultReceiveTimeoutMs = 5 * 60 * 1000;
int receiveTimeout = defaultReceiveTimeoutMs;
QString caBundle;
} // namespace

QString caBundlePath()
{
    return caBundle;
}

void setCaBundlePath(const QString& path)
{
    caBundle = path;
}

void applyProxySettings(CURL* easy, const QByteArray& url)
{
    // An empty text turns the proxy off, the environment's included.
    if (const auto proxy = proxyFor(url))
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy->constData());
}

} // namespace korva::platform

int receiveTimeoutMs()
{
    return korva::platform::receiveTimeout;
}

void setReceiveTimeoutMs(int ms)
{
    korva::platform::receiveTimeout = ms > 0 ? ms : korva::platform::defaultReceiveTimeoutMs;
}
