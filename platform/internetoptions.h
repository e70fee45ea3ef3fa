// The Internet services' proxy options: the per-connection options a program
// sets for the process, which the URL moniker layer applies to every binding
// it starts afterwards.
//
// Until a program sets an option, libcurl's usual proxy environment variables
// (http_proxy, https_proxy, no_proxy, ...) apply. Once set:
//  - PROXY_TYPE_PROXY in the flags with a non-empty server sends requests
//    through that proxy ("host:port", or "scheme=host:port" pairs separated
//    by ';' or blanks, one per scheme);
//  - hosts named in the bypass list go direct (entries separated by ';', ','
//    or blanks; "*" wildcards; "<local>" means host names without a dot);
//  - an empty server, or flags without PROXY_TYPE_PROXY, go direct.
#pragma once

#include "com.h"
#include "transportsettings.h"

#include <QByteArray>
#include <optional>

using HINTERNET = void*;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

constexpr DWORD INTERNET_OPTION_REFRESH = 37;
constexpr DWORD INTERNET_OPTION_PER_CONNECTION_OPTION = 75;

constexpr DWORD INTERNET_PER_CONN_FLAGS = 1;
constexpr DWORD INTERNET_PER_CONN_PROXY_SERVER = 2;
constexpr DWORD INTERNET_PER_CONN_PROXY_BYPASS = 3;

constexpr DWORD PROXY_TYPE_DIRECT = 0x1;
constexpr DWORD PROXY_TYPE_PROXY = 0x2;

struct INTERNET_PER_CONN_OPTIONA {
    DWORD dwOption;
    union {
        DWORD dwValue;
        char* pszValue;
    } Value;
};

struct INTERNET_PER_CONN_OPTION_LISTA {
    DWORD dwSize;
    char* pszConnection;
    DWORD dwOptionCount;
    DWORD dwOptionError;
    INTERNET_PER_CONN_OPTIONA* pOptions;
};

// A handle to the Internet services; nullptr when it cannot be had.
HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy,
                        const char* proxyBypass, DWORD flags);
// INTERNET_OPTION_PER_CONNECTION_OPTION takes an option list (buffer and its
// size) and keeps its flags, server and bypass list for the process;
// INTERNET_OPTION_REFRESH takes nothing. Answers 1 on success, 0 otherwise
// (an unknown option, a bad list, a null or closed handle).
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD length);
BOOL InternetCloseHandle(HINTERNET handle);

namespace korva::platform
{

// The proxy for a request to url under the options set so far: nullopt while
// no option has been set (the environment decides), an empty text for a
// direct connection, else "host:port".
std::optional<QByteArray> proxyFor(const QByteArray& url);
// The proxy a binding's request to url goes through ("host:port", empty for
// none): the transport settings' rules, else the process's options above,
// else the proxy variables of the environment.
QByteArray bindingProxy(const QByteArray& url, const TransportSettings& settings);

// Forgets every option set, as at the start of the process (for tests).
void resetInternetOptions();

} // namespace korva::platform
