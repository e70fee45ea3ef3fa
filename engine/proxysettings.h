// The proxy server the download component names to the Internet services.
#pragma once

#include "internetoptions.h"

#include <QString>
#include <functional>

namespace korva
{

// The entry points of the Internet services that SetProxy calls. The settings
// use the platform's own; tests replace them to see the calls.
struct InternetServices {
    std::function<HINTERNET(const char* agent, DWORD accessType, const char* proxy,
                            const char* proxyBypass, DWORD flags)>
        open = InternetOpenA;
    std::function<BOOL(HINTERNET handle, DWORD option, void* buffer, DWORD length)> setOption =
        InternetSetOptionA;
    std::function<BOOL(HINTERNET handle)> closeHandle = InternetCloseHandle;
};

// Plain settings; the component reads them when it is loaded and destroyed.
struct TProxySettings {
    // Hand the proxy to the Internet services when the component is loaded,
    // and an empty proxy when it is destroyed.
    bool AutoLoadProxy = false;
    qint32 Port = 80;
    QString Server;

    // Makes Proxy ("host:port"; empty for none) the proxy of the process's
    // LAN connection, with "<Download>" as its bypass list, through a
    // short-lived Internet handle opened with Agent. Reads none of the
    // settings above and reports nothing: options the services refuse leave
    // them as they were.
    void SetProxy(const QString& Agent, const QString& Proxy) const;

    // The entry points SetProxy calls from now on.
    void setInternetServices(InternetServices services);

private:
    InternetServices internet_;
};

} // namespace korva
