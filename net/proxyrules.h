// Which proxy a request goes through under proxy variables read the way
// http_proxy, https_proxy, ftp_proxy and no_proxy are read by command-line
// downloaders: one proxy per scheme, and a list of domains that go direct.
#pragma once

#include <QByteArray>
#include <QList>

namespace korva::platform
{

struct ProxyRules {
    QByteArray httpProxy;      // "host:port" or "http://user:password@host:port/"
    QByteArray httpsProxy;     // for https addresses
    QByteArray ftpProxy;       // for ftp addresses
    QList<QByteArray> noProxy; // domains that go direct, as splitNoProxy() gives them
};

// A no_proxy text as its entries: split at commas, blanks trimmed, empty
// entries dropped.
QList<QByteArray> splitNoProxy(const QByteArray& text);

// True when host matches an entry of noProxy, ignoring case: the entry
// itself, a subdomain of it ("example.com" covers "www.example.com"), or any
// host ending in an entry that starts with a dot (".example.com" covers
// "www.example.com" but not "example.com"). No wildcards and no address
// ranges: "*" is a name like any other.
bool bypassesProxy(const QByteArray& host, const QList<QByteArray>& noProxy);

// The proxy for a request to url under rules: the one of its scheme unless
// its host bypasses proxies; empty for a direct connection.
QByteArray chooseProxy(const ProxyRules& rules, const QByteArray& url);

} // namespace korva::platform
