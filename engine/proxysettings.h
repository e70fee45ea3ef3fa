// The proxy server the download component names to the Internet services.
#pragma once

#include <QString>

namespace korva
{

// Plain settings; the component reads them when it is loaded and destroyed.
struct TProxySettings {
    // Hand the proxy to the Internet services when the component is loaded,
    // and an empty proxy when it is destroyed.
    bool AutoLoadProxy = false;
    qint32 Port = 80;
    QString Server;
};

} // namespace korva
