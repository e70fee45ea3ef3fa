#include "urlsettings.h"

#include "internetoptions.h"
#include "urlmon.h"

namespace korva::platform
{

namespace
{
constexpr int defaultReceiveTimeoutMs = 5 * 60 * 1000;
int receiveTimeout = defaultReceiveTimeoutMs;
int connectTimeout = 0;         // 0: the receive time-out
qint64 rateLimit = 0;           // bytes per second a binding receives; 0: no limit
int redirectLimit = 20;         // redirects a binding follows
bool ftpActive = false;         // FTP data connections in active mode
bool ftpWholePaths = false;     // FTP files asked for by their whole path, no CWD
bool exactRequestHeads = false; // head traces get the request head libcurl sent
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

int connectTimeoutMs()
{
    return korva::platform::connectTimeout > 0 ? korva::platform::connectTimeout
                                               : korva::platform::receiveTimeout;
}

void setConnectTimeoutMs(int ms)
{
    korva::platform::connectTimeout = qMax(0, ms);
}

qint64 receiveRateLimit()
{
    return korva::platform::rateLimit;
}

void setReceiveRateLimit(qint64 bytesPerSecond)
{
    korva::platform::rateLimit = qMax<qint64>(0, bytesPerSecond);
}

int maxRedirects()
{
    return korva::platform::redirectLimit;
}

void setMaxRedirects(int count)
{
    korva::platform::redirectLimit = qMax(0, count);
}

bool ftpActiveMode()
{
    return korva::platform::ftpActive;
}

void setFtpActiveMode(bool active)
{
    korva::platform::ftpActive = active;
}

bool ftpWholePaths()
{
    return korva::platform::ftpWholePaths;
}

void setFtpWholePaths(bool wholePaths)
{
    korva::platform::ftpWholePaths = wholePaths;
}

bool traceRequestHeads()
{
    return korva::platform::exactRequestHeads;
}

void setTraceRequestHeads(bool exact)
{
    korva::platform::exactRequestHeads = exact;
}

namespace korva::platform
{

namespace
{
LocationConverter& currentLocationConverter()
{
    static LocationConverter convert;
    return convert;
}
} // namespace

const LocationConverter& locationConverter()
{
    return currentLocationConverter();
}

void setLocationConverter(LocationConverter convert)
{
    currentLocationConverter() = std::move(convert);
}

} // namespace korva::platform
