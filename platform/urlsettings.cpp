#include "urlsettings.h"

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

void applyProxySettings(CURL*, const QByteArray&) {}

} // namespace korva::platform

int receiveTimeoutMs()
{
    return korva::platform::receiveTimeout;
}

void setReceiveTimeoutMs(int ms)
{
    korva::platform::receiveTimeout = ms > 0 ? ms : korva::platform::defaultReceiveTimeoutMs;
}
